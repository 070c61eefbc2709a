// The test executables' shared precompiled headers are made with this file.
