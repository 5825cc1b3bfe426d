/* The pack command of vzl-probe: an archive written through the builder family. */
#ifndef VZL_PACK_H
#define VZL_PACK_H

/* argv[0] is the output path; the exit status of the command. */
int Pack(int argc, char** argv);

#endif
