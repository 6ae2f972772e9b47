/*
 * Reads WAV bytes strictly: any header field that disagrees with the real length ends the read
 * with a message, and an empty string means success. read_wav loads a file from disk and accepts
 * one fixed 44-byte header, then converts the samples. read_wav_data walks the chunks of bytes
 * already in memory and hands the data on unconverted. Both take their numbers through the same
 * little-endian helpers.
 */
#include "wav_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace
{

uint32_t le16(const uint8_t *p)
{
    return p[0] | p[1] << 8;
}

// le16 returns an unsigned value, so shifting the upper half into bit 31 is well defined. The
// bytes 80 BB 00 00 give 0xBB80, which is 48000.
uint32_t le32(const uint8_t *p)
{
    return le16(p) | le16(p + 2) << 16;
}

} // namespace

std::string read_wav(const std::string &path, Wav &wav)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot open " + path;
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every fixed offset below lies within these 44 bytes, and the size subtractions cannot wrap.
    if (b.size() < 44)
        return "shorter than a header";
    if (std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return "not RIFF WAVE";
    if (le32(&b[4]) != b.size() - 8)
        return "RIFF size " + std::to_string(le32(&b[4])) + " for a file of " + std::to_string(b.size());
    if (std::memcmp(&b[12], "fmt ", 4) || le32(&b[16]) != 16)
        return "no 16-byte fmt chunk first";
    const uint32_t format = le16(&b[20]), channels = le16(&b[22]), rate = le32(&b[24]),
                   byte_rate = le32(&b[28]), align = le16(&b[32]), bits = le16(&b[34]);
    // Two channels of two bytes make 4 bytes a frame, so a rate of 48000 needs a byte rate of
    // 192000.
    if (format != 1 || channels != 2 || bits != 16 || align != 4 || byte_rate != rate * 4)
        return "not 16-bit PCM stereo";
    if (std::memcmp(&b[36], "data", 4))
        return "no data chunk after fmt";
    const uint32_t size = le32(&b[40]);
    if (size != b.size() - 44 || size % 4)
        return "data size " + std::to_string(size) + " does not fit the file";
    // wav is written only from here on, so a failed read leaves it as it was; read_wav_data fills
    // its fields as it goes.
    wav.rate = rate;
    wav.samples.resize(size / 2);
    for (size_t i = 0; i < wav.samples.size(); i++)
        wav.samples[i] = static_cast<int16_t>(le16(&b[44 + 2 * i]));
    return "";
}

std::string read_wav_data(const std::string &file, WavData &wav)
{
    const auto *b = reinterpret_cast<const uint8_t *>(file.data());
    if (file.size() < 12 || std::memcmp(b, "RIFF", 4) || std::memcmp(b + 8, "WAVE", 4))
        return "not RIFF WAVE";
    wav.streaming = le32(b + 4) == 0xFFFFFFFFu;
    if (!wav.streaming && le32(b + 4) != file.size() - 8)
        return "RIFF size " + std::to_string(le32(b + 4)) + " for a file of " + std::to_string(file.size());
    size_t at = 12;
    bool fmt = false;
    while (at + 8 <= file.size()) {
        const uint32_t size = le32(b + at + 4);
        const uint8_t *body = b + at + 8;
        if (std::memcmp(b + at, "data", 4) == 0) {
            if (!fmt)
                return "data before fmt";
            const size_t left = file.size() - at - 8;
            // A stream must carry the open-ended size here as well as in the RIFF header.
            // Otherwise the size must equal the bytes left, so no chunk may follow the data.
            if (wav.streaming ? size != 0xFFFFFFFFu : size != left)
                return "data size " + std::to_string(size) + " for " + std::to_string(left) + " bytes";
            wav.data.assign(reinterpret_cast<const char *>(body), left);
            const uint32_t frame = le16(b + 32);
            if (frame != wav.channels * wav.bits / 8 || left % frame)
                return "data not whole frames";
            return "";
        }
        // Checked before the body is used, so that the fmt fields are read inside the bytes.
        if (at + 8 + size > file.size())
            return "chunk beyond the end";
        if (std::memcmp(b + at, "fmt ", 4) == 0) {
            if (size < 16)
                return "short fmt chunk";
            fmt = true;
            wav.format = le16(body);
            wav.channels = le16(body + 2);
            wav.rate = le32(body + 4);
            wav.bits = le16(body + 14);
            if (le32(body + 8) != wav.rate * wav.channels * wav.bits / 8)
                return "byte rate does not fit";
        }
        at += 8 + size;
    }
    return "no data chunk";
}
