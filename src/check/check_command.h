#pragma once
// The `check` command: for each selected profile, does the device described
// by a device file meet it, and which requirements are not met. The report
// is text (one line per finding, one summary line per profile) or JSON for
// CI tools (see profiles/report_format.h).
#include <optional>
#include <string>
#include <vector>

#include "base/command.h"
#include "check/device_check.h"

namespace caplume::check {

struct CheckSettings {
    std::optional<std::string> registry;
    std::optional<std::string> input;
    std::optional<std::string> device;
    std::optional<std::string> device_profile;
    std::optional<std::string> input_profiles;
    std::string format = "text";
    std::optional<std::string> output;
};

// The report text for the settings' format, with a final line feed.
std::string format_check_report(const CheckReport& report, const DeviceDescription& device,
                                const std::string& format);

// Runs the check and writes the report. Throws base::Error for bad input
// (nothing is written then) and base::ExitRequest(1) after writing the
// report when a profile is not met.
void main_check(const CheckSettings& settings);
void main_check(const base::Options& options);
base::CommandSpec check_command();

}  // namespace caplume::check
