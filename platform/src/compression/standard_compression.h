// The standard image compression component, as the rest of the platform and
// its tests see it.
#pragma once

namespace lumora::platform::compression {

// True once the component's registrar is in place; referring to it keeps the
// component in programs that link the static platform.
bool StandardCompressionRegistered();

// Whether a person could answer a dialog (standard input is a terminal).
bool IsInteractive();

}  // namespace lumora::platform::compression
