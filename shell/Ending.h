#pragma once
// How the program ends. Every way out first folds the database's write-ahead
// log into the database file, so that the file alone is the whole database
// (copied by itself, it holds the last trip): the exit button and the close
// box (EndProgram), a return from the event loop, and the session's SIGTERM
// (also SIGHUP and SIGINT), which ends the program as its exit does. The fold
// waits for no one: while another copy of the program reads or writes, what
// it holds back stays in the log for the copy that leaves last.
namespace Ending {

// Folds the log of the database that Module1::ConnStr names.
void FoldLog();

// From now on SIGTERM, SIGHUP and SIGINT end the program through EndProgram
// (from the event loop, never inside a write), and the process's normal exit
// folds the log too. Called once, by main, before the event loop.
void Arm();

}  // namespace Ending
