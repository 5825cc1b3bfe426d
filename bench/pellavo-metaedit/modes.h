#pragma once
// The modes of pellavo-metaedit: each takes the arguments after its name and returns the
// process's exit code (0 done, 1 failed, 2 bad arguments).

namespace metaedittool {

int RunReplace(int argc, char** argv);
int RunBackups(int argc, char** argv);

}  // namespace metaedittool
