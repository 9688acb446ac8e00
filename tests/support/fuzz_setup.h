// What every fuzzer does before its first input, and how it fails.
#ifndef RUBRICA_TESTS_SUPPORT_FUZZ_SETUP_H_
#define RUBRICA_TESTS_SUPPORT_FUZZ_SETUP_H_

// Makes the fuzzer's relative paths (corpus folders, -artifact_prefix, -exact_artifact_path,
// -dict) absolute, so that they still name the same place after the change of folder; without
// -artifact_prefix, crash files go to the folder the fuzzer was started from. Then makes a
// private temporary folder the working folder for the rest of the run, for the book file.
// Meant to be called from LLVMFuzzerInitialize with its own arguments.
void PrepareFuzzer(int* argc, char*** argv);

// Ends the run with a crash the fuzzer keeps, after a line "fuzzer: what" on standard error,
// when ok is false.
void FuzzCheck(bool ok, const char* fuzzer, const char* what);

#endif  // RUBRICA_TESTS_SUPPORT_FUZZ_SETUP_H_
