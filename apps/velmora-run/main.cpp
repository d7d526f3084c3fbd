// velmora-run: the developers' runner for any GBA ROM.

#include "launch/developer_run.hpp"

int main(int argc, char** argv) { return velmora::developer_run(argc, argv); }
