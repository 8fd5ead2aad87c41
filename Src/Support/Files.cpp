/*
 * Reads a whole file with one call into a string sized beforehand.
 */
#include "Support/Files.h"

#include <ZUZ/File.h>

namespace ZV {

std::string ReadFileToString(const std::filesystem::path& path)
{
    ZUZ::File file;
    if (file.Create(path, ZUZ::File::Mode::kRead) < 0)
        return {};
    std::string content(file.SizeOnDisk(), '\0');
    size_t bytesRead = 0;
    // A short read counts as failure, so no partial content gets out.
    if (file.Read(content.data(), content.size(), bytesRead) < 0 || bytesRead != content.size())
        return {};
    return content;
}

} // namespace ZV
