// Small file-system helpers of the engine.
#pragma once

#include <string>

namespace scnlib {

bool fileExists(const std::string &path);
bool makeDirs(const std::string &dir, std::string &error);
// Writes to a temporary file beside path, then renames it over path.
bool writeFileAtomically(const std::string &path, const std::string &content, std::string &error);

// Creates path exclusively; when it exists, tries "stem_1.ext", "stem_2.ext", ...
// (shortening the stem where the name would pass the file-name limit).
// Returns the empty file opened for writing and its path in actual, or -1
// with error set and errno telling why.
int createFreeFile(const std::string &path, std::string &actual, std::string &error);

// Lower-case extension with the dot (".mp4"), or empty.
std::string fileExtension(const std::string &path);

} // namespace scnlib
