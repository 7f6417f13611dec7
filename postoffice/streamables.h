// Registers the post office and address book classes with the object stream: "TInfoServ",
// "TIdxCollTInfoServ", "TPerson", "TIdxCollTPerson". Call once at start-up, before any file is
// read; calling again does nothing.
#pragma once

namespace tarnel {
void RegisterPostOfficeStreamables();
}
