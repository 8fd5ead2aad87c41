#pragma once

#include <filesystem>
#include <string>

namespace ZV {

/// The whole file. Empty when it cannot be read in full.
std::string ReadFileToString(const std::filesystem::path& path);

} // namespace ZV
