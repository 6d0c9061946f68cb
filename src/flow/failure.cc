/*
 * Turns a caught failure into the "kind: message" text of error reports, naming the exception's
 * dynamic type demangled through the C++ ABI.
 */
#include "flow/failure.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace molan {
namespace {

std::string type_name(const std::type_info& type) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  // A nonzero status or null result keeps the raw type name.
  return status == 0 && name ? name.get() : type.name();
}

}  // namespace

std::string describe_failure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return type_name(typeid(e)) + ": " + e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace molan
