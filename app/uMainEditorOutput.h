// The editor window's output, upload, print, project and about commands, as
// the program installs them into the editor at start (the editor lies below
// the units they reach).
#pragma once

// Makes these the commands of every editor window of the process.
void installEditorOutputCommands();
