#!/usr/bin/env bash
# The libraries of the other pages and devices are not loaded with the
# program: the dynamic loader's list for the program (LD_TRACE_LOADED_OBJECTS,
# the program itself is not run) names none of them, and the modules that
# bring them at their first use stand beside the program.
# Usage: libraries_on_demand.sh <tolvane>
set -uo pipefail
TOLVANE="${1:?usage: libraries_on_demand.sh <tolvane>}"

loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$TOLVANE") || { echo "the program's libraries could not be listed"; exit 1; }
status=0
for library in libqrencode libgumbo libpcsclite libsane libquazip1-qt6 libQt6Core5Compat libQt6Charts \
               libQt6OpenGLWidgets libQt6PdfWidgets librlottie libQt6Multimedia libQt6MultimediaWidgets \
               libpulse libQt6PrintSupport; do
  if grep -q "^[[:space:]]*$library[.-]" <<<"$loaded"; then
    echo "loaded with the program: $library"
    status=1
  fi
done
for module in tolvane-zip.so tolvane-charts.so tolvane-pdfview.so tolvane-lottie.so tolvane-camera.so \
              tolvane-video.so tolvane-recorder.so tolvane-chime.so tolvane-print.so; do
  if [ ! -f "$(dirname "$TOLVANE")/$module" ]; then
    echo "not beside the program: $module"
    status=1
  fi
done
exit $status
