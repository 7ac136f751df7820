#pragma once
// A new file to write before it is renamed over its target: made in the target's folder
// under a name no file had (mkstemp), so a file or link already there is never opened.
#include <cstdio>
#include <string>
#include <vector>

namespace engine {

// Opens "<target's folder>/<prefix>XXXXXX" for writing. Null when it cannot be made;
// *why then says why. *tempPath is the file's path.
std::FILE* createTemporaryBeside(const std::string& target, const std::string& prefix, std::string* tempPath,
                                 std::string* why);

// Whether a file name is "<prefix>" followed by the six characters the maker adds.
bool isTemporaryName(const std::string& fileName, const std::string& prefix);

// Removes from `folder` what writes cut short left there: files named by `prefix` and the
// maker's six characters, and a file named `alsoName` when one is given. A link is removed
// itself, never what it points to; folders stay. Gives the paths removed.
std::vector<std::string> removeTemporariesIn(const std::string& folder, const std::string& prefix,
                                             const std::string& alsoName = std::string());

}  // namespace engine
