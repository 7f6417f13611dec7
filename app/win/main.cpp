/*
 * Passes the command line to RunTarnelMail and returns its exit code.
 */
#include "app/win/mailapp.h"

int main(int argc, char** argv) {
    return tarnel::RunTarnelMail(argc, argv);
}
