// The intro's tune is built from its text: the committed module must be
// exactly what the text assembles to, and it must be the piece described
// (ORV version 1, eight channels, enough instruments, a restart position).
#include "modtext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace
{

std::vector<uint8_t> bytesOf(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TuneSource, CommittedModuleIsTheAssembledText)
{
    const auto committed = bytesOf(MIRAVELA_COMMITTED);
    ASSERT_FALSE(committed.empty()) << MIRAVELA_COMMITTED;
    EXPECT_EQ(committed, bytesOf(MIRAVELA_BUILT))
        << "music/ORV.Miravela is stale: build the target update-miravela and commit the file";
}

TEST(TuneSource, TextDescribesAnEightChannelOrvTune)
{
    std::ifstream in(MIRAVELA_TEXT);
    std::stringstream text;
    text << in.rdbuf();
    modwriter::Module m;
    std::string error;
    ASSERT_TRUE(modtext::parse(text.str(), m, error)) << error;
    EXPECT_EQ(m.format, modwriter::Format::ORV);
    EXPECT_EQ(m.version, 1);
    EXPECT_EQ(m.channels, 8);
    EXPECT_EQ(m.trackLength, 64);
    EXPECT_GE(m.instruments.size(), 10u);
    EXPECT_GT(m.restart, 0) << "the intro section is not repeated";
    EXPECT_LT(m.restart, m.positions.size());
    for (const auto &ins : m.instruments)
        EXPECT_FALSE(ins.name.empty());
}

TEST(TuneSource, DumpOfTheModuleAssemblesToTheSameFile)
{
    const auto committed = bytesOf(MIRAVELA_COMMITTED);
    modwriter::Module fromFile, fromText;
    std::string error;
    ASSERT_TRUE(modtext::read(committed, fromFile, error)) << error;
    ASSERT_TRUE(modtext::parse(modtext::print(fromFile), fromText, error)) << error;
    EXPECT_EQ(modwriter::write(fromText), committed);
}

} // namespace
