# Sourced by the split benchmarks: make_split_tour VREXPORT DIR makes DIR/tour.mov,
# 10 panorama nodes of 40 x 4 uncompressed tiles of 100 x 310 pixels (about
# 200 MB), and DIR/no-preview.settings, Flattener settings without a preview.
make_split_tour() {
  local vrexport=$1 dir=$2
  "$vrexport" make tour "$dir/tour.mov" --nodes 10 --node-types pano --size 4000x1240 \
    --tiles 40x4 --codec raw >/dev/null
  "$vrexport" make pano "$dir/one.mov" >/dev/null
  "$vrexport" flatten "$dir/one.mov" "$dir/one-flat.mov" --quiet --no-preview \
    --save-settings "$dir/no-preview.settings"
}
