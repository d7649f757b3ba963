// The tarvon executable: the application object starts the program, runs the
// event loop and shuts down in order.

#include "shell/tarvon_app.h"

int main(int argc, char** argv) {
    int exit_code = 0;
    {
        CTarvonApp app(argc, argv);
        if (!app.InitInstance()) {
            return 1;
        }
        exit_code = app.Run();
        app.ExitInstance();
    }
    return exit_code;
}
