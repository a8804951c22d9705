// Nothing of its own: the target it belongs to only builds the tests' precompiled header.
