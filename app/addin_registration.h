#pragma once
// The add-ins shipped with the program, registered by the register switch
// and removed by the unregister switch: each library beside the program's
// modules registers its classes through its own entry points, and the
// program writes the add-in's record into the add-in list when the list
// has none for it (a record the user edited is kept).

#include <string>

// `moduleFolder`: the folder of the program's modules (the libraries lie
// there). False, with what failed in `error`, when a library is missing or
// its registration fails.
bool RegisterShippedAddins(const std::string& moduleFolder, std::string* error);
// Removes the classes and the records of the shipped add-ins.
bool UnregisterShippedAddins(const std::string& moduleFolder, std::string* error);
