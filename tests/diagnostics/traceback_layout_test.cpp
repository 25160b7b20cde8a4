// The traceback: header and frame lines from a frame list, the overflow and
// abnormal-end notes, routine names, and a real walk of this thread's stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/diagnostics/traceback.h"
#include "platform/stack_frames.h"

namespace {

// The header is 87 characters plus CR LF, 89 bytes, and the frame lines below line up under its
// columns.
const std::string kHeader =
    "Image              PC                Routine            Line        Source             \r\n";
// The note starts with its own line end, so it follows a line that was cut off part-way.
const std::string kOverflowNote = "\r\nStack trace buffer overflow; further frames not shown.\r\n";

// layout_traceback asks for frame i through this callback and the context pointer; here the
// context is the test's frame vector.
void describe_listed(void* context, std::size_t i, TraceFrame& frame) {
  frame = (*static_cast<const std::vector<TraceFrame>*>(context))[i];
}

// Copies before to the start of the buffer and passes its length as the offset to write at. The
// returned offset is the new end, so the string holds before followed by the traceback.
std::string layout(std::vector<TraceFrame> frames, std::size_t capacity = 16384, const std::string& before = "") {
  std::string out(capacity, '\0');
  before.copy(out.data(), before.size());
  out.resize(detail::layout_traceback(out.data(), before.size(), capacity, frames.size(), describe_listed, &frames));
  return out;
}

TEST(TracebackLayout, HeaderLine) {
  ASSERT_EQ(kHeader.size(), 87u + 2u);
  EXPECT_EQ(layout({}), kHeader);
  EXPECT_EQ(kHeader.substr(kHeader.size() - 21), "Source             \r\n");
}

// Image and routine are padded or cut to 17 characters, the program counter is 16 uppercase hex
// digits with leading zeros, and the line number is right-aligned in 10. Two blanks separate the
// fields, and the source is never cut. A null routine or source, or a line of 0 or -1, prints
// Unknown, and a null image prints blanks.
TEST(TracebackLayout, FrameLines) {
  struct Case {
    TraceFrame frame;
    const char* want;
  };
  const Case cases[] = {
      {{"solver_driver", 0x401A2Bu, "MAIN__", 57, "run_sequence.cpp"},
       "solver_driver      0000000000401A2B  MAIN__                     57  run_sequence.cpp\r\n"},
      // Names longer than 17 characters are cut after the 17th; the source is not.
      {{"libsolver_engine_long.so.5", 0x7F0012345678u, "read_value_file_with_long_name", 1234567890,
        "a_rather_long_source_file_name.cpp"},
       "libsolver_engine_  00007F0012345678  read_value_file_w  1234567890  "
       "a_rather_long_source_file_name.cpp\r\n"},
      // A frame without debugging information.
      {{"libc.so.6", 0xABCDEFu, nullptr, 0, nullptr},
       "libc.so.6          0000000000ABCDEF  Unknown               Unknown  Unknown\r\n"},
      // A program counter in no loaded image.
      {{nullptr, 0xFFFFFFFFFFFFFFFFu, nullptr, -1, nullptr},
       "                   FFFFFFFFFFFFFFFF  Unknown               Unknown  Unknown\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(layout({c.frame}), kHeader + c.want);
}

// The third frame's zero program counter ends the walk, so the fourth frame is never laid out even
// though its counter is not zero.
TEST(TracebackLayout, FramesInOrderUpToZeroProgramCounter) {
  std::vector<TraceFrame> frames = {{"a", 1, "inner", 1, "a.cpp"},
                                    {"a", 2, "outer", 2, "a.cpp"},
                                    {"a", 0, "never", 3, "a.cpp"},
                                    {"a", 4, "never", 4, "a.cpp"}};
  EXPECT_EQ(layout(frames), kHeader +
                                "a                  0000000000000001  inner                       1  a.cpp\r\n"
                                "a                  0000000000000002  outer                       2  a.cpp\r\n");
}

TEST(TracebackLayout, LineThatDoesNotFitIsCutAndNoteFollows) {
  const std::string message = "rtl: severe (41): insufficient virtual memory\r\n";
  // Each of the ten frames gives the same 80-byte line, so the cut falls at a known place.
  std::vector<TraceFrame> frames(10, TraceFrame{"img", 0x10, "routine", 12, "file.cpp"});
  const std::string one = "img                0000000000000010  routine                    12  file.cpp\r\n";
  // Room for the message, the header, two frames and 30 bytes of the third.
  std::size_t capacity = message.size() + kHeader.size() + 2 * one.size() + 30 + kTracebackReserve;
  std::string got = layout(frames, capacity, message);
  // The result fills the capacity exactly: the cut third line uses the free room, and the note
  // takes the kTracebackReserve bytes held back for it.
  EXPECT_EQ(got, message + kHeader + one + one + one.substr(0, 30) + kOverflowNote);
  EXPECT_EQ(got.size(), capacity);

  // A line that fits exactly is whole; the next one gets the note at once.
  capacity = message.size() + kHeader.size() + 2 * one.size() + kTracebackReserve;
  // With no room after the second frame there is no partial line at all.
  EXPECT_EQ(layout(frames, capacity, message), message + kHeader + one + one + kOverflowNote);
}

TEST(TracebackLayout, HeaderThatDoesNotFitIsCutWithoutFrames) {
  std::vector<TraceFrame> frames(3, TraceFrame{"img", 0x10, "routine", 12, "file.cpp"});
  std::size_t capacity = 40 + kTracebackReserve;
  // Only 40 bytes of header fit, so no frame is asked for and the note follows the cut header.
  EXPECT_EQ(layout(frames, capacity), kHeader.substr(0, 40) + kOverflowNote);
}

TEST(TracebackLayout, ReserveHoldsTheOverflowNote) {
  // The reserve is exactly the overflow note's length, so the note always fits after a cut.
  EXPECT_EQ(kOverflowNote.size(), kTracebackReserve);
}

TEST(TracebackLayout, AbnormalEndNoteStandsAlone) {
  std::string out(100, '\0');
  // layout_abnormal_end writes its note from offset 0 and returns its end, as layout_traceback
  // does.
  out.resize(detail::layout_abnormal_end(out.data(), 0, out.size()));
  EXPECT_EQ(out, "\r\nStack trace terminated abnormally.\r\n");
}

TEST(RoutineNames, DemangledWithoutParameters) {
  struct Case {
    const char* symbol;
    const char* want;
  };
  // Mangled names are shown demangled without their parameter lists, and a .cold suffix is
  // dropped. A plain name or a name that does not demangle comes back unchanged, and a null symbol
  // gives an empty string.
  const Case cases[] = {
      {"MAIN__", "MAIN__"},
      {"_Z15read_value_filePKc10LineLayoutPvi", "read_value_file"},
      {"_ZN2ns3fooEi", "ns::foo"},
      {"_ZNK3Foo3barEv", "Foo::bar"},
      {"_ZN3FooclEi", "Foo::operator()"},
      {"_Z3fooi.cold", "foo"},
      {"_ZN12_GLOBAL__N_110probe_openEPKc", "(anonymous namespace)::probe_open"},
      {"_Znot_a_valid_name", "_Znot_a_valid_name"},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    char out[256];
    platform::routine_display_name(c.symbol, out, sizeof out);
    EXPECT_STREQ(out, c.want) << (c.symbol ? c.symbol : "null");
  }
}

// Frames of a real walk: this routine, with the line of its call.
int g_call_line = 0;
[[gnu::noinline]] std::string traceback_from_here() {
  std::string out(16384, '\0');
  // Records the line of the append_traceback call below, which is the line the walk must show for
  // this routine's frame.
  g_call_line = __LINE__ + 1;
  std::size_t used = append_traceback(out.data(), 0, out.size());
  out.resize(used);
  asm volatile("");  // keeps the call above a real call with a frame of its own
  return out;
}

TEST(TracebackWalk, ShowsTheCallingRoutinesWithTheirLines) {
  std::string got = traceback_from_here();
  ASSERT_EQ(got.compare(0, kHeader.size(), kHeader), 0) << got;
  std::vector<std::string> lines;
  // Splits the text after the header at each CR LF into frame lines. A missing line end at the end
  // fails the test.
  for (std::size_t at = kHeader.size(); at < got.size();) {
    std::size_t end = got.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(got.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_GE(lines.size(), 3u) << got;
  // The first frame is append_traceback itself in the test program, whose 22-character image name
  // is cut to 17.
  EXPECT_EQ(lines[0].substr(0, 17), std::string("diagnostics_unit_tests").substr(0, 17));
  EXPECT_EQ(lines[0].substr(37, 17), "append_traceback ");
  EXPECT_EQ(lines[0].substr(68), "traceback.cpp");
  char want[128];
  std::snprintf(want, sizeof want, "traceback_from_he  %10d  traceback_layout_test.cpp", g_call_line);
  // The second frame is this routine, cut to 17 characters, then two blanks, the call line
  // right-aligned in 10, two blanks and the source name.
  EXPECT_EQ(lines[1].substr(37), want) << got;
  // The columns start at 0, 19, 37, 56 and 68, with two-blank gaps at 17, 35, 54 and 66.
  for (const std::string& l : lines) {
    ASSERT_GE(l.size(), 68u) << l;
    EXPECT_EQ(l.substr(17, 2), "  ") << l;
    // The program counter must be exactly 16 hex digits, so the first other character falls at 35.
    EXPECT_EQ(l.find_first_not_of("0123456789ABCDEF", 19), 35u) << l;
    EXPECT_EQ(l.substr(35, 2), "  ") << l;
    EXPECT_EQ(l.substr(54, 2), "  ") << l;
    EXPECT_EQ(l.substr(66, 2), "  ") << l;
  }
}

}  // namespace
