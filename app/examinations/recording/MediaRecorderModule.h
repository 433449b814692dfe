#pragma once
// The recorder on Qt Multimedia, from a module of the program's own loaded
// at the first recorder (Qt Multimedia, with PulseAudio and its codecs, is
// not linked into the program, whose every start would load it). The
// module gets the program's own parts as plain values and callbacks.

#include "examinations/recording/ExaminationRecorder.h"

#include <functional>
#include <optional>

namespace tolvane::examinations {

struct MediaRecorderHost {
  RecordingFormat format;
  // A new empty private file for a recording started at `nowMs`; none when
  // it cannot be made.
  std::function<std::optional<QString>(qint64 nowMs)> createFile;
  // Removes a recording's file; false when it stays.
  std::function<bool(const QString& path)> deleteFile;
  std::function<void(const QString& line)> log;
};

// The module's one function, `tolvane_media_recorder(version, host)`: a new
// recorder (the caller owns it), or null.
inline constexpr int kMediaRecorderModuleInterface = 1;
using MediaRecorderModuleEntry = ExaminationRecorder* (*)(int version, const MediaRecorderHost* host);

}  // namespace tolvane::examinations
