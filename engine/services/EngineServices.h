#pragma once
// The engine's services: settings store, audio, HTTP.
#include "services/AudioDevice.h"
#include "services/AudioFile.h"
#include "services/EffectAudioEngine.h"
#include "services/HttpClient.h"
#include "services/MusicChannel.h"
#include "services/UserDefault.h"
#include "services/VirtualAudioDevice.h"
