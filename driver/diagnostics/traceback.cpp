/*
 * Appends a stack traceback of the calling thread to a diagnostic buffer: a column header, then
 * one line per frame. append_traceback captures up to kMaxFrames frames. It passes
 * describe_captured to layout_traceback, which looks up each frame's description only when it
 * comes to write that frame. TraceWriter holds back the last kTracebackReserve bytes for the
 * overflow note. A traceback asked for while another is under way, on any thread, returns with the
 * buffer unchanged. A mutex makes stack walks take turns.
 */
#include "driver/diagnostics/traceback.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/stack_frames.h"

namespace {

constexpr char kOverflowNote[] = "\r\nStack trace buffer overflow; further frames not shown.\r\n";
constexpr char kAbnormalNote[] = "\r\nStack trace terminated abnormally.\r\n";
// The reserve is exactly the overflow note's length, so the note always fits after a cut line.
static_assert(sizeof kOverflowNote - 1 == kTracebackReserve);

// More frames than this never fit in the buffer of a diagnostic.
constexpr std::size_t kMaxFrames = 256;

// Appends lines while they fit before the reserve; the first line that does
// not is cut where the room ends and the overflow note closes the text.
struct TraceWriter {
  char* buffer;
  std::size_t used;
  std::size_t capacity;
  bool full = false;

  // A capacity no larger than the reserve leaves no room for lines at all.
  std::size_t limit() const { return capacity > kTracebackReserve ? capacity - kTracebackReserve : 0; }

  void put_raw(const char* text, std::size_t length, std::size_t end) {
    // Room is zero when the text already reaches the end, so nothing is copied past it.
    std::size_t room = end > used ? end - used : 0;
    std::size_t n = length < room ? length : room;
    std::memcpy(buffer + used, text, n);
    used += n;
  }

  // Appends one piece of a line; false once the room has run out.
  bool put(const char* text, std::size_t length) {
    if (full) return false;
    if (used + length <= limit()) {
      std::memcpy(buffer + used, text, length);
      used += length;
      return true;
    }
    // The line that does not fit fills up to the limit, and the note fills the reserve. With
    // capacity 16384, the text therefore ends exactly at 16384.
    put_raw(text, length, limit());
    put_raw(kOverflowNote, sizeof kOverflowNote - 1, capacity);
    // Once full, every later put returns false without writing.
    full = true;
    return false;
  }

  bool header() {
    char line[128];
    // Each label is padded or cut to its column width, so the header lines up with the frame
    // lines.
    int n = std::snprintf(line, sizeof line, "%-19.19s%-18.18s%-19.19s%-12.12s%-19.19s\r\n", "Image",
                          "PC", "Routine", "Line", "Source");
    return put(line, static_cast<std::size_t>(n));
  }

  bool frame(const TraceFrame& f) {
    char line_number[16];
    // A line of 0 or less prints as "Unknown".
    if (f.line > 0) {
      std::snprintf(line_number, sizeof line_number, "%" PRId32, f.line);
    } else {
      std::strcpy(line_number, "Unknown");
    }
    char fixed[128];
    // Image and routine are cut at 17 characters and the PC is 16 zero-padded hex digits; only the
    // source is written at full length.
    int n = std::snprintf(fixed, sizeof fixed, "%-17.17s  %016" PRIX64 "  %-17.17s  %10.10s  ",
                          f.image ? f.image : "", f.pc, f.routine ? f.routine : "Unknown",
                          line_number);
    const char* source = f.source ? f.source : "Unknown";
    // The && chain stops at the first piece that does not fit, so nothing follows the overflow
    // note.
    return put(fixed, static_cast<std::size_t>(n)) && put(source, std::strlen(source)) &&
           put("\r\n", 2);
  }
};

std::atomic<bool> traceback_under_way{false};
std::mutex stack_walk_lock;

// An empty field becomes null, so frame() prints "Unknown" for it.
const char* known(const char* text) { return text[0] != '\0' ? text : nullptr; }

// The calling thread's frames with the debugging information about each.
struct CapturedStack {
  platform::StackFrame frames[kMaxFrames];
  // One description is shared and overwritten for each frame; layout_traceback writes each frame's
  // line before describing the next.
  platform::FrameDescription description;  // of the frame described last
};

void describe_captured(void* context, std::size_t i, TraceFrame& frame) {
  auto& stack = *static_cast<CapturedStack*>(context);
  platform::FrameDescription& d = stack.description;
  platform::describe_frame(stack.frames[i], d);
  frame = {d.image, stack.frames[i].pc, known(d.routine), d.line, known(d.source)};
}

}  // namespace

std::size_t detail::layout_traceback(char* buffer, std::size_t used, std::size_t capacity, std::size_t count,
                                     DescribeFrame describe, void* context) {
  TraceWriter out{buffer, used, capacity};
  // A header that does not fit means no frame lines at all.
  if (!out.header()) return out.used;
  for (std::size_t i = 0; i < count; ++i) {
    TraceFrame frame;
    describe(context, i, frame);
    // A PC of 0 ends the walk, as does the first frame that no longer fits.
    if (frame.pc == 0 || !out.frame(frame)) break;
  }
  return out.used;
}

std::size_t detail::layout_abnormal_end(char* buffer, std::size_t used, std::size_t capacity) {
  TraceWriter out{buffer, used, capacity};
  out.put_raw(kAbnormalNote, sizeof kAbnormalNote - 1, capacity);
  return out.used;
}

std::size_t append_traceback(char* buffer, std::size_t used, std::size_t capacity) {
  // exchange gives the earlier value: true means a traceback is already under way, so this call
  // adds nothing.
  if (traceback_under_way.exchange(true)) return used;
  std::size_t result;
  {
    std::lock_guard<std::mutex> hold(stack_walk_lock);
    // When frame lookup cannot start, the abnormal-end note stands in for the frames; it is cut if
    // it exceeds the capacity.
    if (!platform::start_frame_lookup()) {
      result = detail::layout_abnormal_end(buffer, used, capacity);
    } else {
      CapturedStack stack;
      const std::size_t count = platform::capture_stack(stack.frames, kMaxFrames);
      result = detail::layout_traceback(buffer, used, capacity, count, describe_captured, &stack);
    }
  }
  // Cleared only after the lock is released, so the next traceback can run.
  traceback_under_way.store(false);
  return result;
}
