#!/usr/bin/env bash
# The recording engine on a busy machine, side by side with ffmpeg: all but
# two cores are kept busy by spinning processes while
#   - recprobe records 1920x1080 at 30 fps for 20 s (moving test pictures
#     through the engine's callbacks, the fake audio's tone), and
#   - ffmpeg encodes the same pictures (recprobe frames, piped raw) and a
#     tone with the same settings: libx264 at the same bit rate, groups of 12
#     pictures, AAC at 128 kb/s, its automatic thread count.
# Goals: the recording keeps all 600 frames; its CPU time is at most 1.1x
# that of ffmpeg with the picture generator. Both files are counted by
# ffprobe -count_frames. Usage: scripts/recording-bench.sh [BIN_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build-release/bin}
readonly SIZE=1920x1080 FPS=30 SECONDS_=20 BITRATE=2000000
readonly CPU_RATIO_GOAL=1.1
frames_goal=$((FPS * SECONDS_))

work=$(mktemp -d)
spinners=()
cleanup() {
  for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

cores=$(nproc)
busy=$((cores > 2 ? cores - 2 : 0))
for ((i = 0; i < busy; ++i)); do
  bash -c 'while :; do :; done' &
  spinners+=($!)
done
echo "recording bench: $busy of $cores cores kept busy by spinning processes"

export XDG_DATA_HOME="$work"  # the engine's log
"$bin/recprobe" --audio fake record --size "$SIZE" --fps "$FPS" --seconds "$SECONDS_" --bitrate "$BITRATE" \
  "$work/engine.mp4" >"$work/engine.txt" 2>/dev/null || true
engine_cpu=$(sed -n 's/^recording: wall \([0-9.]*\) s, CPU \([0-9.]*\) s.*/\2/p' "$work/engine.txt")
engine_wall=$(sed -n 's/^recording: wall \([0-9.]*\) s.*/\1/p' "$work/engine.txt")

/usr/bin/time -o "$work/ffmpeg.time" -f '%e %U %S' bash -c "
  '$bin/recprobe' frames --size $SIZE --fps $FPS --seconds $SECONDS_ |
  ffmpeg -hide_banner -loglevel error -f rawvideo -pix_fmt bgr24 -video_size $SIZE -framerate $FPS -i - \
    -f lavfi -i sine=frequency=1000:sample_rate=44100 -t $SECONDS_ \
    -c:v libx264 -b:v $BITRATE -g 12 -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 -y '$work/ffmpeg.mp4'"
read -r ffmpeg_wall ffmpeg_user ffmpeg_sys <"$work/ffmpeg.time"
ffmpeg_cpu=$(awk -v u="$ffmpeg_user" -v s="$ffmpeg_sys" 'BEGIN { printf "%.2f", u + s }')

for ((i = 0; i < ${#spinners[@]}; ++i)); do kill "${spinners[$i]}" 2>/dev/null || true; done
spinners=()

count() {  # video frames, and the video stream's duration, by ffprobe
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,duration \
    -of default=noprint_wrappers=1 "$1" | tr '\n' ' '
}
engine_frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of csv=p=0 "$work/engine.mp4" 2>/dev/null || echo 0)
echo "1920x1080 at $FPS fps for $SECONDS_ s, $BITRATE b/s, GOP 12:"
echo "  engine (recprobe record): wall ${engine_wall:-?} s, CPU ${engine_cpu:-?} s; ffprobe: $(count "$work/engine.mp4")"
echo "  ffmpeg -c:v libx264 with the picture generator: wall $ffmpeg_wall s, CPU $ffmpeg_cpu s; ffprobe: $(count "$work/ffmpeg.mp4")"
awk -v f="$engine_frames" -v goal="$frames_goal" 'BEGIN {
  printf "  frames kept %d of %d: %s\n", f, goal, (f >= goal) ? "met" : "MISSED" }'
awk -v e="${engine_cpu:-0}" -v f="$ffmpeg_cpu" -v goal="$CPU_RATIO_GOAL" 'BEGIN {
  r = f > 0 ? e / f : 0
  printf "  CPU %.2f / %.2f s = %.2fx ffmpeg (goal at most %.1fx): %s\n", e, f, r, goal, (r > 0 && r <= goal) ? "met" : "MISSED" }'
