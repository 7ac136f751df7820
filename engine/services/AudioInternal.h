#pragma once
// Shared between the audio facilities: the per-frame pump of the device.
namespace engine {
// Registers the frame hook that delivers finished clips; cheap to call again.
void ensureAudioFrame();
}  // namespace engine
