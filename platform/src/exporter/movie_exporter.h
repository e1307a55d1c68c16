// The host's own movie exporter ('spit', 'MooV', 'crvt'): it holds compression
// settings and makes frame source procedures over a movie's video for
// components that compress frames themselves (see <lumora/movie_export.h>).
#pragma once

namespace lumora::platform::exporter {

// True once the exporter's registrar is in place; referring to it keeps the
// component in programs that link the static platform.
bool MovieExporterRegistered();

}  // namespace lumora::platform::exporter
