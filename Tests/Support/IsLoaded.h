#pragma once

#include <filesystem>

namespace ZV::Testing {

/// Whether the shared library is in the process. Asking does not load it.
bool IsLoaded(const std::filesystem::path& library);

} // namespace ZV::Testing
