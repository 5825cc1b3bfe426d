#pragma once
// The modes of pellavo-metaedit, one function each: argv past the mode word; the exit status.
namespace metaedit_tool {

int ModeLocate(int argc, char** argv);
int ModeSettag(int argc, char** argv);
int ModeReplace(int argc, char** argv);
int ModeBackups(int argc, char** argv);
int ModeSetdate(int argc, char** argv);
int ModeSetdims(int argc, char** argv);
int ModeSetgps(int argc, char** argv);
int ModeRemovegps(int argc, char** argv);
int ModeGpsstate(int argc, char** argv);
int ModeRating(int argc, char** argv);
int ModeTransplant(int argc, char** argv);

}  // namespace metaedit_tool
