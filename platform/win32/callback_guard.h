// No exception may cross into the system from a window or dialog procedure:
// what could not be allocated is simply missing, and the message gets the
// procedure's "not handled" answer.
#pragma once

namespace win32 {

template <typename Result, typename Body>
Result GuardCallback(Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

}  // namespace win32
