// The tarvon executable: the application object starts the program, runs the
// event loop and shuts down in order.

#include "foundation/check_log.h"
#include "shell/tarvon_app.h"

int main(int argc, char** argv) {
    // A user loses no work to a check that has a way on; tests keep stopping.
    RecoverChecksIntoLog();
    int exit_code = 0;
    {
        CTarvonApp app(argc, argv);
        if (!app.InitInstance()) {
            // A line handed to the running instance is this start's success.
            return app.HandedOver() ? 0 : 1;
        }
        exit_code = app.Run();
        app.ExitInstance();
    }
    return exit_code;
}
