#pragma once
// Builds the placeholder pack of a manifest: labelled coloured frames packed into plist
// sheets, pictures, skeletons whose animations have the listed names and lengths, MP3
// tones of the listed lengths (voices speak their words), fonts with Korean glyphs and the
// story texts (ending texts set in lines that fit the screen).
#include <string>
#include <vector>

#include "Manifest.h"

typedef struct _TTF_Font TTF_Font;

namespace assetgen {

struct GeneratorOptions {
    // Folders searched for the fonts the manifest copies, first to last.
    std::vector<std::string> fontFolders{"/usr/share/fonts/truetype/nanum", "/usr/share/fonts/truetype/dejavu"};
    // Font the placeholder labels are drawn with; labels are skipped when it is missing.
    std::string labelFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    // Font of the names and numbers drawn on placeholders (Korean glyphs).
    std::string textFont = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";
    // Synthesizer and encoder processes run at once; 0 = one per processor.
    int jobs = 0;
};

// Writes every file of the manifest under outDir. Problems go to `errors`, one line each;
// true when there were none.
bool generatePack(const Manifest& manifest, const std::string& outDir, const GeneratorOptions& options,
                  std::vector<std::string>& errors);

// Where a sheet's frames land: the packing is a pure function of the frame list.
struct PlacedFrame {
    FrameEntry frame;
    int x = 0;
    int y = 0;
};
std::vector<PlacedFrame> packFrames(const std::vector<FrameEntry>& frames, int& sheetWidth, int& sheetHeight);

// Mono 16-bit PCM WAV bytes of a placeholder tone exactly `seconds` long.
std::vector<uint8_t> synthesiseWav(const std::string& name, double seconds, int sampleRate);

// The skeleton JSON and atlas text the generator writes for a entry.
std::string skeletonJson(const SkeletonEntry& entry);
std::string skeletonAtlas(const SkeletonEntry& entry, int& pageWidth, int& pageHeight);

// `text` broken into lines at spaces: as few lines as fit `maxWidth` at the font's size,
// the widest as narrow as it can be.
std::string wrapText(TTF_Font* font, const std::string& text, int maxWidth);

std::string storyXml(const TextsEntry& texts);
std::string storyJson(const TextsEntry& texts);

}  // namespace assetgen
