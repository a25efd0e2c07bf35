#pragma once
// The import run in the test's own process, as the tool runs it, with what it
// writes to its error stream caught.
#include <cstdio>
#include <cstdlib>

#include <QString>

#include "tools/Import.h"

struct ImportRun {
  int status = -1;
  QString err;
};

// Imports legacy into target, the other options left as they are; the
// import's output goes to out.
inline ImportRun RunImport(const QString& legacy, const QString& target, FILE* out) {
  Import::Options options;
  options.legacy = legacy.toStdString();
  options.target = target.toStdString();
  char* text = nullptr;
  size_t size = 0;
  FILE* err = open_memstream(&text, &size);
  const int status = Import::Run(options, out, err);
  std::fclose(err);
  ImportRun run{status, QString::fromUtf8(text, qsizetype(size))};
  std::free(text);
  return run;
}
