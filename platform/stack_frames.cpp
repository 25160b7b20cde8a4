/*
 * Captures the calling thread's stack with the unwinder and turns each program counter into an
 * image name, routine name, source file and line. capture_stack walks frames through record_frame
 * into an array the caller owns. describe_frame then queries libbacktrace through one state that
 * start_frame_lookup creates once and every later description shares, so start_frame_lookup must
 * have succeeded first. Routine names come from debugging information, or else from the symbol
 * table, and are shortened by routine_display_name. Image names come from dladdr.
 */
#include "platform/stack_frames.h"

#include <backtrace.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>
#include <unwind.h>

namespace platform {

namespace {

// The walk's cursor: the caller's array, its capacity, how many entries are filled, and whether
// the first frame reported has been passed.
struct CaptureState {
  StackFrame* frames;
  std::size_t capacity;
  std::size_t count;
  bool skipped_self;
};

// _Unwind_Backtrace calls this once per frame, innermost first. Returning _URC_END_OF_STACK stops
// the walk at a zero pc or when the array is full.
_Unwind_Reason_Code record_frame(struct _Unwind_Context* context, void* arg) {
  auto* state = static_cast<CaptureState*>(arg);
  int exact = 0;
  std::uintptr_t pc = _Unwind_GetIPInfo(context, &exact);
  if (!state->skipped_self) {  // the frame of capture_stack itself
    state->skipped_self = true;
    return _URC_NO_REASON;
  }
  if (pc == 0) return _URC_END_OF_STACK;
  if (state->count == state->capacity) return _URC_END_OF_STACK;
  // _Unwind_GetIPInfo sets exact to nonzero for a signal frame, whose pc is the interrupted
  // instruction itself; any other pc is a return address.
  state->frames[state->count++] = {pc, exact == 0};
  return _URC_NO_REASON;
}

void copy_text(char* out, std::size_t size, const char* text) {
  std::size_t n = text ? std::strlen(text) : 0;
  // Cuts to size - 1 bytes and always terminates: "abcdef" into 4 bytes gives "abc". A null text
  // gives "".
  if (n >= size) n = size - 1;
  std::memcpy(out, text ? text : "", n);
  out[n] = '\0';
}

const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Set once under start_frame_lookup's once_flag, then read by every describe_frame; null when
// creation failed.
backtrace_state* lookup_state = nullptr;

void ignore_error(void*, const char*, int) {}

struct PlaceInfo {
  const char* function;
  const char* file;
  int line;
};

// Called once per inlining level, innermost first; the last call is the
// routine that owns the machine frame, with the line of the inlined call.
int take_place(void* data, std::uintptr_t, const char* file, int line, const char* function) {
  auto* place = static_cast<PlaceInfo*>(data);
  // Each call overwrites the last, so the outermost level wins. A level carrying neither name nor
  // file leaves the earlier answer in place.
  if (function != nullptr || file != nullptr) *place = {function, file, line};
  return 0;
}

void take_symbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
  *static_cast<const char**>(data) = symbol;
}

void image_name(std::uintptr_t pc, char* out, std::size_t size) {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(pc), &info) == 0) {
    copy_text(out, size, "");
    return;
  }
  if (info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
    copy_text(out, size, base_name(info.dli_fname));
    return;
  }
  // The main program's entry may carry no name: ask the system for its path.
  char path[4096];
  // readlink does not terminate, hence the spare byte. On failure n is -1 and the name becomes
  // empty.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  path[n > 0 ? n : 0] = '\0';
  copy_text(out, size, base_name(path));
}

}  // namespace

// noinline gives capture_stack a frame of its own, which record_frame drops as the first one
// reported.
[[gnu::noinline]] std::size_t capture_stack(StackFrame* frames, std::size_t capacity) {
  CaptureState state{frames, capacity, 0, false};
  _Unwind_Backtrace(record_frame, &state);
  return state.count;
}

bool start_frame_lookup() {
  static std::once_flag once;
  // The 1 asks for a state usable from several threads; errors are dropped by ignore_error.
  std::call_once(once, [] { lookup_state = backtrace_create_state(nullptr, 1, ignore_error, nullptr); });
  return lookup_state != nullptr;
}

void describe_frame(const StackFrame& frame, FrameDescription& out) {
  // A return address lies behind the call: look up the call itself.
  std::uintptr_t at = frame.return_address ? frame.pc - 1 : frame.pc;
  image_name(at, out.image, sizeof out.image);

  PlaceInfo place{nullptr, nullptr, 0};
  backtrace_pcinfo(lookup_state, at, take_place, ignore_error, &place);
  const char* symbol = place.function;
  if (symbol == nullptr) {
    // No debugging information: the symbol table may still name the routine.
    backtrace_syminfo(lookup_state, at, take_symbol, ignore_error, &symbol);
  }
  routine_display_name(symbol, out.routine, sizeof out.routine);
  // A line is reported only when a source file was found with it.
  out.line = place.file != nullptr ? place.line : 0;
  copy_text(out.source, sizeof out.source, place.file ? base_name(place.file) : "");
}

void routine_display_name(const char* symbol, char* out, std::size_t size) {
  if (size == 0) return;
  if (symbol == nullptr) {
    out[0] = '\0';
    return;
  }
  int status = -1;
  // Only names starting with _Z are mangled C++. When demangling fails the result is null, and the
  // symbol is shown unchanged.
  char* demangled = (symbol[0] == '_' && symbol[1] == 'Z')
                        ? abi::__cxa_demangle(symbol, nullptr, nullptr, &status)
                        : nullptr;
  if (demangled == nullptr) {
    copy_text(out, size, symbol);
    return;
  }
  std::size_t end = std::strlen(demangled);
  if (const char* clone = std::strstr(demangled, " [clone ")) end = clone - demangled;
  // Drop the parameter list: the last ')' followed by nothing but
  // qualifiers (const, volatile, &, &&, noexcept), back to its '('.
  std::size_t close = end;
  while (close > 0 && demangled[close - 1] != ')') --close;
  // For "ns::f(int) const" the tail after the last ')' is " const", so the name becomes "ns::f". A
  // name with no ')' has close 0 and keeps everything.
  bool only_qualifiers = close > 0;
  for (std::size_t i = close; i < end && only_qualifiers; ++i) {
    char c = demangled[i];
    only_qualifiers = (c >= 'a' && c <= 'z') || c == ' ' || c == '&';
  }
  if (only_qualifiers) {
    int depth = 0;
    // Counting parentheses from the right steps over nested ones inside the parameter list, such
    // as a function-pointer parameter.
    for (std::size_t i = close; i-- > 0;) {
      if (demangled[i] == ')') ++depth;
      if (demangled[i] == '(' && --depth == 0) {
        end = i;
        break;
      }
    }
  }
  // %.*s prints only the first end characters, and snprintf cuts the result to size. The demangled
  // text is heap memory and is freed here.
  std::snprintf(out, size, "%.*s", static_cast<int>(end), demangled);
  std::free(demangled);
}

}  // namespace platform
