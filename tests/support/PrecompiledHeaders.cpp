// The tests' precompiled headers are made with this file's flags; it has
// nothing of its own.
