// orvdec in pipelines of this process (so the sanitizers see every byte it
// touches): seeking, subsongs, loops, queries, tags and errors, each
// compared with what the player library itself gives.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <mutex>
#include <orv_player.h>
#include <thread>

#include "../orvplay/fixtures.h"
#include "gst_test.h"

namespace
{

// Joined once at start-up from the SOURCE_DIR macro and a fixed path, so the tests that use it
// read the module from the source tree, not from a temporary directory.
const std::string tune = SOURCE_DIR "/music/ORV.Miravela";

// filesrc ! orvdec ! capsfilter ! fakesink, collecting the bytes that reach
// the sink and the messages on the bus.
class Pipeline
{
  public:
    // Builds the pipeline from launch text, so properties are written as "name=value name=value"
    // and take effect before the file is loaded. The default caps match what library_render gives,
    // so the two byte streams can be compared directly.
    explicit Pipeline(const std::string &module, const std::string &orvdec_properties = "",
                      const std::string &caps = "audio/x-raw,format=S16LE,rate=48000")
    {
        // The names dec and sink are what element() and the handoff hookup look up. Handoff
        // signals are off in fakesink unless asked for, and sync=false lets a long module run as
        // fast as it decodes instead of in real time.
        const std::string description = "filesrc location=\"" + module + "\" ! orvdec name=dec " +
                                        orvdec_properties + " ! " + caps +
                                        " ! fakesink name=sink signal-handoffs=true sync=false";
        GError *error = nullptr;
        // gst_parse_launch can set an error and still return a pipeline, so the error is reported
        // as a test failure and freed here.
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
        }
        // The lookup returns a new reference, dropped once the signal is connected; the bin keeps
        // the sink alive after that.
        GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
        g_signal_connect(sink, "handoff",
                         G_CALLBACK(+[](GstElement *, GstBuffer *buffer, GstPad *, gpointer self) {
                             // Runs on GStreamer's streaming thread, not on the test's, which is
                             // why take() and the readers of bytes_ share a lock.
                             static_cast<Pipeline *>(self)->take(buffer);
                         }),
                         this);
        gst_object_unref(sink);
        bus_ = gst_element_get_bus(pipeline_);
    }
    ~Pipeline()
    {
        // Going to NULL stops the streaming thread, so it has to come first: after it no handoff
        // can reach this object, and the references, the tags and the mutex can go.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(bus_);
        gst_object_unref(pipeline_);
        gst_tag_list_unref(tags);
        g_mutex_clear(&lock_);
    }
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    // The caller owns the returned reference and must unref it, as SubsongsAndLoops does with
    // "dec".
    GstElement *element(const char *name) { return gst_bin_get_by_name(GST_BIN(pipeline_), name); }

    // Goes to a state and waits for it; false on an error message.
    bool set_state(GstState state)
    {
        // The change may finish later on another thread, so the verdict comes from
        // gst_element_get_state. A change still unfinished after 120 s also counts as false.
        gst_element_set_state(pipeline_, state);
        return gst_element_get_state(pipeline_, nullptr, nullptr, 120 * GST_SECOND) ==
               GST_STATE_CHANGE_SUCCESS;
    }

    // The next EOS or error message, with the tags seen on the way.
    GstMessage *wait_end()
    {
        // Tag messages are folded into tags and the wait starts again, so the 300 s limit applies
        // to each message, not to the whole play. The filtered pop discards messages of other
        // types it meets, so a test that wants a warning or a table of contents must pop it before
        // calling this. Null means the limit ran out.
        for (;;) {
            GstMessage *m = gst_bus_timed_pop_filtered(
                bus_, 300 * GST_SECOND,
                static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_TAG));
            if (!m || GST_MESSAGE_TYPE(m) != GST_MESSAGE_TAG)
                return m;
            GstTagList *t = nullptr;
            gst_message_parse_tag(m, &t);
            // A later value replaces an earlier one under the same tag name, and names that are
            // not in the new list stay. The insert copies, so t is still released here.
            gst_tag_list_insert(tags, t, GST_TAG_MERGE_REPLACE);
            gst_tag_list_unref(t);
            gst_message_unref(m);
        }
    }

    // A message of that type already on the bus, or null.
    GstMessage *pop(GstMessageType type) { return gst_bus_pop_filtered(bus_, type); }

    // Plays to the end; true at EOS.
    bool play_to_end()
    {
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        GstMessage *m = wait_end();
        // An error and a timeout both give false; a test that needs the error itself calls
        // wait_end directly.
        const bool eos = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
        if (m)
            gst_message_unref(m);
        return eos;
    }

    std::vector<uint8_t> bytes()
    {
        // Hands out a copy made under the lock, so a test can compare it while the streaming
        // thread goes on appending.
        g_mutex_lock(&lock_);
        std::vector<uint8_t> copy = bytes_;
        g_mutex_unlock(&lock_);
        return copy;
    }
    void clear()
    {
        // Called after a seek or a stop, so that a later comparison sees only what was played from
        // then on.
        g_mutex_lock(&lock_);
        bytes_.clear();
        g_mutex_unlock(&lock_);
    }

    GstElement *pipeline_ = nullptr;
    GstTagList *tags = gst_tag_list_new_empty();

  private:
    // Appends one buffer to bytes_. The mapped memory is valid only until the unmap, so the bytes
    // are copied before it.
    void take(GstBuffer *buffer)
    {
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        g_mutex_lock(&lock_);
        bytes_.insert(bytes_.end(), map.data, map.data + map.size);
        g_mutex_unlock(&lock_);
        gst_buffer_unmap(buffer, &map);
    }
    GstBus *bus_ = nullptr;
    GMutex lock_{};
    std::vector<uint8_t> bytes_;
};

// What the library renders for the same module and settings.
std::vector<uint8_t> library_render(const std::string &module, uint32_t subsong, int32_t repeat, double seek,
                                    size_t frames = SIZE_MAX)
{
    // Opens the module at 48000 Hz and renders until the library returns 0 frames or the frames
    // limit is used up. The subsong is chosen before the seek, so seek counts from the start of
    // that subsong. With the default limit the repeat count must be one that ends.
    orv_player_error error;
    orv_player *p = orv_player_open_file(module.c_str(), 48000, 1, &error);
    EXPECT_NE(p, nullptr) << error.message;
    if (!p)
        return {};
    orv_player_select_subsong(p, subsong);
    orv_player_set_repeat(p, repeat);
    if (seek > 0)
        orv_player_seek(p, seek);
    std::vector<uint8_t> out;
    // Room for 4096 stereo frames of two 16-bit samples each.
    int16_t block[2 * 4096];
    size_t got;
    // The limit is tested before the render call, so a limit of 0 renders nothing. A limit of 5000
    // asks for 4096 frames, then for 904.
    while (frames > 0 && (got = orv_player_render(p, block, std::min<size_t>(frames, 4096))) > 0) {
        // got counts frames, and a frame is two samples or four bytes: 10 frames move the end
        // pointer by 20 samples and append 40 bytes.
        out.insert(out.end(), reinterpret_cast<uint8_t *>(block),
                   reinterpret_cast<uint8_t *>(block + 2 * got));
        frames -= got;
    }
    orv_player_close(p);
    return out;
}

// Ends the test program when what it guards has not returned in time: a
// pipeline stuck on a lock cannot even be shut down. The limit only catches
// a hang, never a slow machine.
class Deadline
{
  public:
    // Starts a watcher thread that sleeps until the destructor reports the end or the time is up.
    // The guarded calls go in the same scope after the object, so leaving the scope ends the
    // watch.
    Deadline(int seconds, std::string what)
        : what_(std::move(what)), watcher_([this, seconds] {
              std::unique_lock<std::mutex> hold(lock_);
              // The predicate is checked before sleeping and at each wake-up, so a finish reported
              // before the watcher gets here is not missed, and a spurious wake-up does not end
              // the wait. False means the time ran out with finished_ still unset.
              if (!done_.wait_for(hold, std::chrono::seconds(seconds), [this] { return finished_; })) {
                  std::fprintf(stderr, "HANG: %s did not return in %d s\n", what_.c_str(), seconds);
                  // Unlike exit, _Exit runs no destructors and no atexit handlers, which could
                  // block on the same stuck pipeline.
                  std::_Exit(1);
              }
          })
    {
    }
    ~Deadline()
    {
        {
            // The inner scope releases the lock before the notify, so the woken watcher can take
            // it at once. The join then makes sure the thread has stopped using the members before
            // they are destroyed.
            std::lock_guard<std::mutex> hold(lock_);
            finished_ = true;
        }
        done_.notify_one();
        watcher_.join();
    }
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

  private:
    std::string what_;
    std::mutex lock_;
    std::condition_variable done_;
    bool finished_ = false;
    // Declared last because members are initialised in declaration order: the thread uses the
    // lock, the condition and the flag as soon as it starts.
    std::thread watcher_;
};

// Each test gets a fresh directory with its own copies of the fixtures. dir must stay the first
// member, since the others write into it while they are initialised, and being first it is also
// destroyed last.
class Element : public ::testing::Test
{
  protected:
    fixtures::TempDir dir;
    std::string ahx = fixtures::write_file(dir.path, "fixture.ahx", gsttest::ahx_fixture());
    std::string short_orv =
        fixtures::write_file(dir.path, "short.orv", gsttest::one_position(modwriter::Format::ORV));
    std::string short_ahx =
        fixtures::write_file(dir.path, "short.ahx", gsttest::one_position(modwriter::Format::AHX));
    std::string wav = fixtures::write_file(dir.path, "short.wav", gsttest::wav_file(gsttest::wav_samples()));
};

// A gapless play queue as Rhythmbox and gst-play-1.0 --gapless make it:
// playbin asks for the next file through about-to-finish while the last
// one ends, from its streaming thread. Each queue plays to its end at the
// audio clock, and the sink gets every file's samples in turn.
TEST_F(Element, GaplessQueuesPlayToTheEnd)
{
    const std::vector<std::vector<std::string>> queues = {
        {short_orv, short_ahx, wav}, // module to module, module to WAV
        {wav, short_orv},            // WAV to module
    };
    for (const std::vector<std::string> &queue : queues) {
        std::vector<uint8_t> want;
        std::string names;
        for (const std::string &file : queue) {
            // The WAV must come through as its plain samples, and a module as the library renders
            // it. Both are appended in queue order to make one expected stream.
            const std::vector<uint8_t> part =
                file == wav ? gsttest::wav_samples() : library_render(file, 0, 0, 0);
            want.insert(want.end(), part.begin(), part.end());
            names += file.substr(file.rfind('/') + 1) + " ";
        }
        SCOPED_TRACE(names);

        // Shared between the test and the signal handlers. next starts at 1 because file 0 is
        // given to playbin directly; the lock guards bytes.
        struct Queue {
            std::vector<std::string> files;
            size_t next = 1;
            std::mutex lock;
            std::vector<uint8_t> bytes;
        } q;
        q.files = queue;
        GstElement *playbin = gst_element_factory_make("playbin", nullptr);
        ASSERT_NE(playbin, nullptr);
        GError *error = nullptr;
        // TRUE asks for the unlinked input pad of the capsfilter to be exposed on the bin, so
        // playbin can link to it. sync=true makes the sink hold each buffer until the clock
        // reaches it.
        GstElement *sink =
            gst_parse_bin_from_description("capsfilter caps=audio/x-raw,format=S16LE,rate=48000,channels=2 ! "
                                           "fakesink name=sink sync=true signal-handoffs=true",
                                           TRUE, &error);
        // The streamed text is evaluated only if the assertion fails, so the null error is not
        // dereferenced on success.
        ASSERT_EQ(error, nullptr) << error->message;
        GstElement *fakesink = gst_bin_get_by_name(GST_BIN(sink), "sink");
        g_signal_connect(fakesink, "handoff",
                         G_CALLBACK(+[](GstElement *, GstBuffer *buffer, GstPad *, gpointer data) {
                             Queue *queue = static_cast<Queue *>(data);
                             GstMapInfo map;
                             gst_buffer_map(buffer, &map, GST_MAP_READ);
                             std::lock_guard<std::mutex> hold(queue->lock);
                             queue->bytes.insert(queue->bytes.end(), map.data, map.data + map.size);
                             gst_buffer_unmap(buffer, &map);
                         }),
                         &q);
        gst_object_unref(fakesink);
        g_signal_connect(playbin, "about-to-finish", G_CALLBACK(+[](GstElement *element, gpointer data) {
                             Queue *queue = static_cast<Queue *>(data);
                             // Setting uri inside this handler is what makes playbin go on with
                             // another file without a gap. With three files the first call sets
                             // files[1], the second files[2], and a third finds next at 3 and sets
                             // nothing, so the stream runs out and ends in EOS.
                             if (queue->next < queue->files.size()) {
                                 const std::string uri = "file://" + queue->files[queue->next++];
                                 g_object_set(element, "uri", uri.c_str(), nullptr);
                             }
                         }),
                         &q);
        const std::string first = "file://" + queue[0];
        // playbin takes over the floating reference of the sink bin, so the test later unrefs
        // playbin and not the sink.
        g_object_set(playbin, "uri", first.c_str(), "audio-sink", sink, nullptr);
        GstBus *bus = gst_element_get_bus(playbin);
        {
            // The bus wait below has no limit of its own, so this is what ends a hang. The scope
            // includes the change to NULL, which can block as well.
            Deadline limit(120, "a gapless queue " + names);
            gst_element_set_state(playbin, GST_STATE_PLAYING);
            GstMessage *m = gst_bus_timed_pop_filtered(
                bus, GST_CLOCK_TIME_NONE, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            EXPECT_EQ(GST_MESSAGE_TYPE(m), GST_MESSAGE_EOS);
            gst_message_unref(m);
            gst_element_set_state(playbin, GST_STATE_NULL);
        }
        gst_object_unref(bus);
        gst_object_unref(playbin);
        // Shows that every file after the first was asked for. The streaming threads ended with
        // the change to NULL, so next and bytes are read here without the lock.
        EXPECT_EQ(q.next, queue.size());
        EXPECT_TRUE(q.bytes == want) << q.bytes.size() << " bytes against " << want.size();
    }
}

// Flushing seeks in every order return, paused and playing, in decodebin and
// uridecodebin, also to the end or beyond it (where the stream has ended and
// a paused sink holds the end); the stream then plays on from the last one,
// which a paused pipeline shows by its bytes.
TEST_F(Element, EverySeekReturns)
{
    // Taken as the length of both short modules, so the first targets are 960, 10960, 480 and 0
    // ms: at the end, beyond it, inside and at the start.
    const gint64 length = 960 * GST_MSECOND;
    const std::string sink = " ! fakesink name=sink sync=true signal-handoffs=true";
    // No caps are forced in these pipelines, so the byte count checked below also rests on orvdec
    // choosing output of the same size per second as library_render's 48000 Hz 16-bit stereo.
    const std::vector<std::pair<std::string, std::string>> pipelines = {
        {short_ahx, "filesrc location=\"" + short_ahx + "\" ! decodebin" + sink},
        {short_orv, "uridecodebin uri=\"file://" + short_orv + "\"" + sink},
    };
    const std::vector<gint64> targets = {length, length + 10 * GST_SECOND, length / 2, 0};
    for (const auto &[module, description] : pipelines) {
        // The second seek goes to 500 ms in every round, so one expected size serves all states
        // and targets.
        const size_t from_half = library_render(module, 0, 0, 0.5).size();
        for (GstState state : {GST_STATE_PAUSED, GST_STATE_PLAYING}) {
            for (gint64 target : targets) {
                const std::string what = description + " in " + gst_element_state_get_name(state) +
                                         ", seeks to " + std::to_string(target / GST_MSECOND) +
                                         " ms and 500 ms";
                SCOPED_TRACE(what);
                GstElement *pipeline = gst_parse_launch(description.c_str(), nullptr);
                ASSERT_NE(pipeline, nullptr);
                GstBus *bus = gst_element_get_bus(pipeline);
                // Added to on the streaming thread while the test resets and reads it.
                std::atomic<size_t> bytes{0};
                GstElement *fakesink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
                g_signal_connect(fakesink, "handoff",
                                 G_CALLBACK(+[](GstElement *, GstBuffer *buffer, GstPad *, gpointer count) {
                                     *static_cast<std::atomic<size_t> *>(count) +=
                                         gst_buffer_get_size(buffer);
                                 }),
                                 &bytes);
                gst_object_unref(fakesink);
                {
                    Deadline limit(120, what);
                    gst_element_set_state(pipeline, state);
                    // The first seek needs a pipeline that has reached its state, with a buffer
                    // waiting in the sink.
                    ASSERT_EQ(gst_element_get_state(pipeline, nullptr, nullptr, GST_CLOCK_TIME_NONE),
                              GST_STATE_CHANGE_SUCCESS);
                    // FLUSH throws away queued data and frees a sink that is blocked on a buffer
                    // or on the end of the stream; without it a paused pipeline could not act on
                    // the seek. ACCURATE asks for the exact position.
                    const auto flags =
                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
                    EXPECT_TRUE(gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, target));
                    // A flushing seek makes the sink wait for new data, so this returns when a
                    // buffer or the end has arrived. The result is not looked at: a wait that
                    // never returns is caught by the Deadline.
                    gst_element_get_state(pipeline, nullptr, nullptr, GST_CLOCK_TIME_NONE);
                    EXPECT_TRUE(gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, 500 * GST_MSECOND));
                    gst_element_get_state(pipeline, nullptr, nullptr, GST_CLOCK_TIME_NONE);
                    bytes = 0; // paused: nothing reached the sink since the seek
                    gst_element_set_state(pipeline, GST_STATE_PLAYING);
                    GstMessage *m = gst_bus_timed_pop_filtered(
                        bus, GST_CLOCK_TIME_NONE,
                        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
                    EXPECT_EQ(GST_MESSAGE_TYPE(m), GST_MESSAGE_EOS);
                    gst_message_unref(m);
                    // A paused fakesink gives no handoff for the buffer it holds until that buffer
                    // is played, so the count starts exactly at the seek. In a playing pipeline
                    // some buffers may pass before the reset, so the total is not fixed there.
                    if (state == GST_STATE_PAUSED) {
                        EXPECT_EQ(bytes, from_half);
                    }
                    // Still under the Deadline, and needed before bytes goes out of scope, since
                    // the handler writes to it.
                    gst_element_set_state(pipeline, GST_STATE_NULL);
                }
                gst_object_unref(bus);
                gst_object_unref(pipeline);
            }
        }
    }
}

// A flushing seek in a paused pipeline lands where orv_player_seek does, and
// the position query says so.
TEST_F(Element, SeekLandsWhereThePlayerSeeks)
{
    Pipeline p(tune);
    ASSERT_TRUE(p.set_state(GST_STATE_PAUSED));
    gint64 duration = -1;
    ASSERT_TRUE(gst_element_query_duration(p.pipeline_, GST_FORMAT_TIME, &duration));
    EXPECT_EQ(duration, 130560 * GST_MSECOND);
    // One seek forward and then one back, so the second must undo the progress of the first. Only
    // the last position decides the bytes compared at the end.
    for (double seconds : {61.25, 7.0}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(
            gst_element_seek_simple(p.pipeline_, GST_FORMAT_TIME,
                                    static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                    static_cast<gint64>(seconds * GST_SECOND)));
        // The flush makes the pipeline prepare a buffer again; waiting for PAUSED makes the
        // position query answer for the new place.
        ASSERT_TRUE(p.set_state(GST_STATE_PAUSED));
        gint64 position = -1;
        ASSERT_TRUE(gst_element_query_position(p.pipeline_, GST_FORMAT_TIME, &position));
        // Within 50 ms either way: for 7.0 s, from 6.95 to 7.05. The byte comparison at the end is
        // the exact check.
        EXPECT_NEAR(static_cast<double>(position) / GST_SECOND, seconds, 0.05);
        p.clear();
    }
    ASSERT_TRUE(p.play_to_end());
    EXPECT_TRUE(p.bytes() == library_render(tune, 0, 0, 7.0));
}

// current-subsong, set before playing and while paused, and num-loops.
TEST_F(Element, SubsongsAndLoops)
{
    {
        Pipeline p(ahx, "current-subsong=1 num-loops=2");
        ASSERT_TRUE(p.play_to_end());
        EXPECT_TRUE(p.bytes() == library_render(ahx, 1, 2, 0));
    }
    {
        Pipeline p(ahx);
        ASSERT_TRUE(p.set_state(GST_STATE_PAUSED));
        GstElement *dec = p.element("dec");
        // The value goes through a variable argument list with no conversion, so it has to be
        // passed as an unsigned int.
        g_object_set(dec, "current-subsong", 2u, nullptr);
        guint subsong = 0;
        g_object_get(dec, "current-subsong", &subsong, nullptr);
        EXPECT_EQ(subsong, 2u);
        gst_object_unref(dec);
        // If the change makes the pipeline prepare its data again, this waits for that to finish
        // before the bytes are cleared.
        ASSERT_TRUE(p.set_state(GST_STATE_PAUSED));
        p.clear();
        ASSERT_TRUE(p.play_to_end());
        EXPECT_TRUE(p.bytes() == library_render(ahx, 2, 0, 0));
    }
    {
        // -1 loops for ever: far more than one play comes out.
        Pipeline p(ahx, "num-loops=-1");
        ASSERT_TRUE(p.set_state(GST_STATE_PLAYING));
        const size_t once = library_render(ahx, 0, 0, 0).size();
        // Looks every 10 ms, at most 30000 times, which gives about 300 s, and stops as soon as
        // five plays' worth has arrived. No EOS is awaited, as an endless loop sends none; the
        // destructor stops the pipeline.
        for (int i = 0; i < 30000 && p.bytes().size() < 5 * once; i++)
            g_usleep(10000);
        EXPECT_GE(p.bytes().size(), 5 * once);
    }
}

// subsong-mode=all plays every subsong in turn as one stream: its length is
// theirs together, and a seek lands inside the subsong that plays then.
TEST_F(Element, SubsongModeAllPlaysEverySubsong)
{
    std::vector<uint8_t> want;
    for (uint32_t subsong = 0; subsong < 3; subsong++) {
        const std::vector<uint8_t> one = library_render(ahx, subsong, 0, 0);
        want.insert(want.end(), one.begin(), one.end());
    }
    {
        Pipeline p(ahx, "subsong-mode=all");
        ASSERT_TRUE(p.set_state(GST_STATE_PAUSED));
        gint64 duration = -1;
        ASSERT_TRUE(gst_element_query_duration(p.pipeline_, GST_FORMAT_TIME, &duration));
        // Nanoseconds become milliseconds, then 48 frames per millisecond and 4 bytes per frame:
        // 7680 ms gives 368640 frames or 1474560 bytes.
        EXPECT_EQ(static_cast<size_t>(duration / (GST_SECOND / 1000) * 48 * 4), want.size());
        // The table of contents places each subsong where it plays.
        GstMessage *m = p.pop(GST_MESSAGE_TOC);
        // Taken off the bus while still paused, because the wait in play_to_end would discard it.
        ASSERT_NE(m, nullptr);
        GstToc *toc = nullptr;
        gst_message_parse_toc(m, &toc, nullptr);
        std::vector<std::pair<gint64, gint64>> places;
        // The list and its entries belong to toc, so they are only read here and go with its
        // unref.
        for (GList *e = gst_toc_get_entries(toc); e; e = e->next) {
            gint64 start = -1, stop = -1;
            gst_toc_entry_get_start_stop_times(static_cast<GstTocEntry *>(e->data), &start, &stop);
            places.emplace_back(start / GST_MSECOND, stop / GST_MSECOND);
        }
        gst_toc_unref(toc);
        gst_message_unref(m);
        // Lengths of 3840, 2880 and 960 ms laid end to end; the last stop, 7680, is the whole
        // duration.
        const std::vector<std::pair<gint64, gint64>> want_places = {{0, 3840}, {3840, 6720}, {6720, 7680}};
        EXPECT_EQ(places, want_places);
        ASSERT_TRUE(p.play_to_end());
        EXPECT_TRUE(p.bytes() == want) << p.bytes().size() << " bytes against " << want.size();
    }
    {
        // 3.84 s of subsong 0 and 2.88 s of subsong 1 before subsong 2.
        Pipeline p(ahx, "subsong-mode=all");
        ASSERT_TRUE(p.set_state(GST_STATE_PAUSED));
        // 7220 ms is 500 ms past the 6720 ms where subsong 2 starts, hence the comparison with
        // subsong 2 rendered from 0.5 s.
        ASSERT_TRUE(
            gst_element_seek_simple(p.pipeline_, GST_FORMAT_TIME,
                                    static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                    (3840 + 2880 + 500) * GST_MSECOND));
        ASSERT_TRUE(p.set_state(GST_STATE_PAUSED));
        p.clear();
        ASSERT_TRUE(p.play_to_end());
        EXPECT_TRUE(p.bytes() == library_render(ahx, 2, 0, 0.5));
    }
}

// The table of contents lists the subsongs with titles and track numbers,
// and settings the element cannot follow are said on the bus.
TEST_F(Element, SubsongTitlesAndWarnings)
{
    {
        Pipeline p(ahx);
        ASSERT_TRUE(p.set_state(GST_STATE_PAUSED));
        GstMessage *m = p.pop(GST_MESSAGE_TOC);
        ASSERT_NE(m, nullptr);
        GstToc *toc = nullptr;
        gst_message_parse_toc(m, &toc, nullptr);
        GList *entries = gst_toc_get_entries(toc);
        const std::string name = gsttest::ahx_fixture_name_utf8;
        // The first entry has the bare name and the others carry their subsong index, which counts
        // from 0, while track numbers count from 1: "(subsong 1)" is track 2.
        const std::vector<std::string> titles = {name, name + " (subsong 1)", name + " (subsong 2)"};
        ASSERT_EQ(g_list_length(entries), titles.size());
        guint number = 0;
        for (GList *e = entries; e; e = e->next, number++) {
            // The tag list is borrowed from the entry and not released here, but the title is a
            // copy that must be freed.
            GstTagList *tags = gst_toc_entry_get_tags(static_cast<GstTocEntry *>(e->data));
            gchar *title = nullptr;
            guint track = 0;
            ASSERT_TRUE(gst_tag_list_get_string(tags, GST_TAG_TITLE, &title));
            EXPECT_EQ(title, titles[number]);
            g_free(title);
            EXPECT_TRUE(gst_tag_list_get_uint(tags, GST_TAG_TRACK_NUMBER, &track));
            EXPECT_EQ(track, number + 1);
        }
        gst_toc_unref(toc);
        gst_message_unref(m);
    }
    struct Case {
        std::string properties, warning;
        uint32_t subsong; // what plays
    };
    // An index the module does not have falls back to subsong 0, while an unsupported output mode
    // leaves the chosen subsong 1 in force. In both cases the module must still play to its end.
    for (const Case &c :
         {Case{"current-subsong=7", "The module has no subsong 7 (it has 3): playing subsong 0", 0},
          Case{"output-mode=looping current-subsong=1",
               "Looping output is not supported: the output is steady", 1}}) {
        SCOPED_TRACE(c.properties);
        Pipeline p(ahx, c.properties);
        ASSERT_TRUE(p.set_state(GST_STATE_PAUSED));
        // The warning has to be on the bus by the time PAUSED is reached, and is popped before
        // play_to_end would drop it.
        GstMessage *m = p.pop(GST_MESSAGE_WARNING);
        ASSERT_NE(m, nullptr);
        GError *error = nullptr;
        gst_message_parse_warning(m, &error, nullptr);
        EXPECT_EQ(std::string(error->message), c.warning);
        g_error_free(error);
        gst_message_unref(m);
        ASSERT_TRUE(p.play_to_end());
        EXPECT_TRUE(p.bytes() == library_render(ahx, c.subsong, 0, 0));
    }
}

// A song that has not ended within the hour the length search follows is
// reported an hour long, and seekable, so players show a length and seek.
TEST_F(Element, EndlessSongHasAnHourAndSeeks)
{
    // The length grows with all three values, 64 x 63 x 255, which puts the end far beyond the
    // hour.
    fixtures::Song song;
    song.trackLength = 64;
    song.positions = 63;
    song.speed = 255; // more than five hours
    Pipeline p(fixtures::write_file(dir.path, "long.orv", fixtures::bytes(song)));
    ASSERT_TRUE(p.set_state(GST_STATE_PAUSED));
    gint64 duration = -1;
    ASSERT_TRUE(gst_element_query_duration(p.pipeline_, GST_FORMAT_TIME, &duration));
    // The cap is in seconds and GStreamer counts nanoseconds, hence the factor.
    EXPECT_EQ(duration, ORV_PLAYER_DURATION_CAP * GST_SECOND);
    GstQuery *query = gst_query_new_seeking(GST_FORMAT_TIME);
    ASSERT_TRUE(gst_element_query(p.pipeline_, query));
    gboolean seekable = FALSE;
    gint64 start = -1, end = -1;
    // The values are copied out, so the query can be released before they are checked. The format
    // is not wanted, so null is passed for it.
    gst_query_parse_seeking(query, nullptr, &seekable, &start, &end);
    gst_query_unref(query);
    EXPECT_TRUE(seekable);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, duration);
}

// The tags are gathered by wait_end while it looks for the end, so the module has to be played
// before p.tags holds anything. Each string read from the list is a copy that the test frees.
TEST_F(Element, TagsNameTheModule)
{
    Pipeline p(ahx);
    ASSERT_TRUE(p.play_to_end());
    gchar *title = nullptr, *container = nullptr, *codec = nullptr, *comment = nullptr;
    guint subsongs = 0;
    ASSERT_TRUE(gst_tag_list_get_string(p.tags, GST_TAG_TITLE, &title));
    EXPECT_STREQ(title, gsttest::ahx_fixture_name_utf8);
    ASSERT_TRUE(gst_tag_list_get_string(p.tags, GST_TAG_CONTAINER_FORMAT, &container));
    EXPECT_STREQ(container, "AHX module");
    ASSERT_TRUE(gst_tag_list_get_string(p.tags, GST_TAG_AUDIO_CODEC, &codec));
    EXPECT_STREQ(codec, "AHX module");
    // The instrument names, as trackers' authors write notes in them.
    ASSERT_TRUE(gst_tag_list_get_string(p.tags, GST_TAG_COMMENT, &comment));
    // Both instrument names arrive in one comment tag, joined by a newline.
    EXPECT_STREQ(comment, "Lead\nBass");
    ASSERT_TRUE(gst_tag_list_get_uint(p.tags, GST_TAG_TRACK_COUNT, &subsongs));
    EXPECT_EQ(subsongs, 3u);
    g_free(title);
    g_free(container);
    g_free(codec);
    g_free(comment);
}

// Damaged modules of each kind end in an error message with the check's
// reason; nothing hangs and nothing leaks.
TEST_F(Element, DamagedModulesPostTheCheckReason)
{
    // Four inputs come from one good module: prefixes of 3, 20 and 3000 bytes, and the full length
    // with one byte changed. The 3-byte prefix ends just before the byte at index 3 that the last
    // case alters.
    const std::vector<uint8_t> whole = gsttest::read_file(tune);
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t size : {3, 20, 3000})
        damaged.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    damaged.push_back(whole);
    damaged.back()[3] = 9; // the tag's version
    for (const std::vector<uint8_t> &cut : damaged) {
        SCOPED_TRACE(cut.size());
        orv_player_check_result check;
        // Makes sure the library itself refuses these bytes, and fills check.text with the reason
        // the element's message must repeat.
        ASSERT_NE(orv_player_check(cut.data(), cut.size(), &check), ORV_CHECK_OK);
        // Every round writes the same file name; the pipeline of the round before was destroyed at
        // the end of its loop body, so nothing is still reading it.
        Pipeline p(fixtures::write_file(dir.path, "damaged.orv", cut));
        gst_element_set_state(p.pipeline_, GST_STATE_PLAYING);
        GstMessage *m = p.wait_end();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(GST_MESSAGE_TYPE(m), GST_MESSAGE_ERROR);
        GError *error = nullptr;
        gst_message_parse_error(m, &error, nullptr);
        EXPECT_EQ(std::string(error->message), std::string("The module cannot be played: ") + check.text);
        g_error_free(error);
        gst_message_unref(m);
    }
}

// A pipeline taken back to READY loads the module again and plays it the
// same way (playbin reuses its elements so).
TEST_F(Element, PlaysAgainAfterStopping)
{
    // Runs at 44100 Hz, so the expected samples are rendered in the loop: library_render is fixed
    // at 48000.
    Pipeline p(tune, "num-loops=0", "audio/x-raw,format=S16LE,rate=44100");
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(p.play_to_end());
        orv_player *player = orv_player_open_file(tune.c_str(), 44100, 1, nullptr);
        ASSERT_NE(player, nullptr);
        // Room for 6000000 stereo frames, about 136 s at 44100 Hz. The tune's 130.56 s need
        // 5757696, so one call can hold it all.
        std::vector<int16_t> want(2 * 6000000);
        // The render returns frames, so twice that many samples are kept.
        want.resize(2 * orv_player_render(player, want.data(), want.size() / 2));
        orv_player_close(player);
        const std::vector<uint8_t> got = p.bytes();
        // The sizes must agree before the memcmp, which would otherwise read past the shorter
        // buffer.
        ASSERT_EQ(got.size(), want.size() * sizeof(int16_t));
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size()), 0);
        // Stopped first and cleared second, so no late buffer from this round can land in the
        // bytes of the next.
        ASSERT_TRUE(p.set_state(GST_STATE_READY));
        p.clear();
    }
}

// F32LE at another rate is the library's float output.
TEST_F(Element, FloatOutput)
{
    Pipeline p(ahx, "", "audio/x-raw,format=F32LE,rate=96000");
    ASSERT_TRUE(p.play_to_end());
    orv_player *player = orv_player_open_file(ahx.c_str(), 96000, 1, nullptr);
    ASSERT_NE(player, nullptr);
    // 1048576 floats hold 524288 stereo frames, about 5.4 s at 96000 Hz; the 3.84 s of subsong 0
    // take 368640.
    std::vector<float> want(1 << 20);
    want.resize(2 * orv_player_render_float(player, want.data(), want.size() / 2));
    orv_player_close(player);
    const std::vector<uint8_t> got = p.bytes();
    ASSERT_EQ(got.size(), want.size() * sizeof(float));
    // Compared byte for byte, with no tolerance for rounding.
    EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size()), 0);
}

} // namespace

// Sets up GStreamer once around all tests, in an order that matters: the plugin setup, gst_init,
// the tests, then gst_deinit, after which GStreamer cannot be used again in this process.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A run that only lists the tests returns before the plugin and GStreamer are touched, so
    // listing does not depend on either.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Lives until main returns, so the directory outlasts gst_deinit.
    fixtures::TempDir registry;
    // Has to come before gst_init, which is where GStreamer reads its registry and looks for
    // plugins.
    gsttest::use_build_plugin(registry.path);
    gst_init(nullptr, nullptr);
    const int status = RUN_ALL_TESTS();
    gst_deinit();
    return status;
}
