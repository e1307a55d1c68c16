// Anchor of Lumora.lmx: the exported entries live in the static platform
// library, which is linked in whole.
