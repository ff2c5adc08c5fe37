// Error conversion of the binding layer: ValueError for the system's own
// failures, the panic exception (derived from BaseException, never exported)
// for broken invariants, and the exception note naming an argument.
#pragma once
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "py/binding/ref.hpp"

namespace vlx_py {

// Sets ValueError(msg) and throws PyErrSet.
[[noreturn]] void raise_value_error(const std::string& msg);
[[noreturn]] void raise_type_error(const std::string& msg);
[[noreturn]] void raise_runtime_error(const std::string& msg);
[[noreturn]] void raise_overflow_error(const std::string& msg);
// Sets ValueError(msg) carrying `value` (when not null) as its attribute
// `name`, and throws PyErrSet: a failure that hands back what it reached.
[[noreturn]] void raise_value_error_with(const std::string& msg, const char* name, Ref value);

// Raises a typed engine error as ValueError with its display text, no prefix.
template <class E>
[[noreturn]] void verr(const E& e) {
  raise_value_error(e.message());
}

// Sets the panic exception carrying msg (aborts the process when even that fails).
void set_panic(const std::string& msg);

// Adds the note "while processing '<arg>'" to the pending exception, if any.
void add_processing_note(std::string_view arg);

// The panic exception type (created once per process).
PyObject* panic_type();

// Name of an object's type, for messages.
std::string type_name(PyObject* o);

// What a MemoryError says when nothing more precise is known.
inline constexpr const char* kNoMemoryText = "could not allocate the working storage or the result this call needs";

// Sets MemoryError("<call>(): out of memory: <what>"); `call` gives the name
// of the function or method ("Model.modal"), or is null.
void set_no_memory(std::string (*call)(), const char* what) noexcept;
// A pending MemoryError without a message (the interpreter's own) is given
// one naming the call; any other pending exception is left as it is.
void name_memory_error(std::string (*call)()) noexcept;

// Runs fn, turning C++ exceptions into Python ones; returns fn's result or
// the null value of R.  A MemoryError names the call (`call`, may be null)
// and what could not be allocated; a size beyond what can be allocated
// (std::length_error, as from a vector of 2**62 items) is a MemoryError too.
template <class R, class Fn>
R guarded(Fn&& fn, R null_value, std::string (*call)() = nullptr) noexcept {
  try {
    return fn();
  } catch (const PyErrSet&) {
    name_memory_error(call);
    return null_value;
  } catch (const std::bad_alloc&) {
    set_no_memory(call, kNoMemoryText);
    return null_value;
  } catch (const std::length_error&) {
    set_no_memory(call, "the requested size exceeds what can be allocated");
    return null_value;
  } catch (const std::exception& e) {
    set_panic(e.what());
    return null_value;
  } catch (...) {
    set_panic("unknown C++ exception");
    return null_value;
  }
}

}  // namespace vlx_py
