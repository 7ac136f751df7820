#pragma once
// Tells what an asset folder lacks or has in the wrong shape, measured against the manifest:
// an art team runs it on a delivery.
#include <map>
#include <string>
#include <vector>

#include "Manifest.h"

namespace assetgen {

// How far a sound's decoded length may stray from the manifest's.
constexpr double kSoundTolerance = 0.05;

// One line per problem, "path: what"; empty when the folder matches the manifest.
std::vector<std::string> checkPack(const Manifest& manifest, const std::string& dir);

// Frame rectangles of a format-3 plist sheet (x, y, w, h) and its metadata size.
struct SheetInfo {
    std::map<std::string, std::vector<int>> frames;
    int width = 0;
    int height = 0;
    std::string textureFileName;
    int format = 0;
};
bool readSheet(const std::string& plistPath, SheetInfo& out, std::string& error);

// The decoded length of a sound file in seconds, or a negative value when it cannot be
// decoded. Opens the audio layer on first use (the dummy driver unless one is chosen).
double decodedSeconds(const std::string& path);
void closeAudio();

}  // namespace assetgen
