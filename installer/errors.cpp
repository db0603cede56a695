/*
 * Builds the error texts and turns a caught exception into a kind, message and origin, from which
 * failureTrace and errorText make their output.
 */
#include "installer/errors.h"

#include <cstring>
#include <new>

namespace installer {

// The base is initialised before the members, so it reads kind and message before they are moved
// from.
InstallerError::InstallerError(std::string kind, std::string message, std::string origin)
    : std::runtime_error(message.empty() ? kind : kind + ": " + message),
      kind_(std::move(kind)), message_(std::move(message)), origin_(std::move(origin)) {}

FileSystemError FileSystemError::fromErrno(int err, const std::string& what,
                                           const std::string& path, std::string origin) {
  FileSystemError error(what + " '" + path + "': " + std::strerror(err), std::move(origin));
  error.errorNumber_ = err;
  return error;
}

namespace {

struct KindLine {
  std::string kind, message, origin;
};

// A null pointer gives "UnknownError". The InstallerError and bad_alloc handlers must stay above
// std::exception, their common base, which would otherwise catch them first.
KindLine describe(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
    return {"UnknownError", "", ""};
  } catch (const InstallerError& e) {
    return {e.kind(), e.message(), e.origin()};
  } catch (const std::bad_alloc&) {
    return {"MemoryError", "out of memory", ""};
  } catch (const std::exception& e) {
    return {"RuntimeError", e.what(), ""};
  } catch (...) {
    return {"UnknownError", "", ""};
  }
}

}  // namespace

std::string failureTrace(std::exception_ptr error, const std::string& where) {
  KindLine d = describe(error);
  std::string trace = "Failure in " + where + ":\n";
  if (!d.origin.empty()) trace += "  raised by " + d.origin + "\n";
  // Without a message the last line is the kind alone, with no colon.
  trace += d.message.empty() ? d.kind : d.kind + ": " + d.message;
  return trace;
}

std::string errorText(std::exception_ptr error) {
  KindLine d = describe(error);
  return d.message.empty() ? d.kind : d.message;
}

}  // namespace installer
