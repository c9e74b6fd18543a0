#include "storage/box_reporter.h"

#include <sstream>
#include <string>

#include "platform/debug_output.h"
#include "platform/file_io.h"

namespace quelmor::storage {

namespace {

std::string dropLine(FrameDrop reason, std::uint64_t offset, std::uint64_t bytes) {
  std::ostringstream line;
  line << "Dropped " << bytes << " bytes at offset " << offset << ": " << describe(reason) << ".";
  return line.str();
}

std::string keptLine(FrameDrop reason, std::uint64_t bytes, const std::filesystem::path& keptAs) {
  std::ostringstream line;
  line << "The store key opens no frame of the box file (" << bytes << " bytes, "
       << describe(reason) << " at offset 0); it is kept as " << platform::pathText(keptAs)
       << " and the box starts empty.";
  return line.str();
}

class DeveloperLogBoxReporter : public BoxReporter {
 public:
  void keptAside(FrameDrop reason, std::uint64_t bytes,
                 const std::filesystem::path& keptAs) override {
    platform::writeDebugLine(keptLine(reason, bytes, keptAs));
  }
  void framesDropped(FrameDrop reason, std::uint64_t offset, std::uint64_t bytes) override {
    platform::writeDebugLine(kRecoveringMessage);
    platform::writeDebugLine(dropLine(reason, offset, bytes));
  }
  void restoringCompaction() override { platform::writeDebugLine(kRestoringMessage); }
  void compactionFailed(std::string_view reason) override { platform::writeDebugLine(reason); }
};

}  // namespace

const char* describe(FrameDrop reason) {
  switch (reason) {
    case FrameDrop::shortTail:
      return "short tail";
    case FrameDrop::badLength:
      return "bad length";
    case FrameDrop::pastEnd:
      return "past end";
    case FrameDrop::checksum:
      return "checksum mismatch";
  }
  return "unknown";
}

void StreamBoxReporter::framesDropped(FrameDrop reason, std::uint64_t offset, std::uint64_t bytes) {
  out_ << kRecoveringMessage << '\n' << dropLine(reason, offset, bytes) << std::endl;
}

void StreamBoxReporter::keptAside(FrameDrop reason, std::uint64_t bytes,
                                  const std::filesystem::path& keptAs) {
  out_ << keptLine(reason, bytes, keptAs) << std::endl;
}

void StreamBoxReporter::restoringCompaction() { out_ << kRestoringMessage << std::endl; }

void StreamBoxReporter::compactionFailed(std::string_view reason) { out_ << reason << std::endl; }

BoxReporter& developerLogBoxReporter() {
  static DeveloperLogBoxReporter reporter;
  return reporter;
}

}  // namespace quelmor::storage
