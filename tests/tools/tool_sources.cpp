// The tool's own modules, compiled into the test program so their functions can be called
// directly (bsprender itself is an executable, not a library).
#include "tools/bsprender/atomic_output.cpp"
#include "tools/bsprender/counting_device.cpp"
#include "tools/bsprender/frame_stats.cpp"
#include "tools/bsprender/render_options.cpp"
