# The back end's modules and their layers: the one place the dependency
# direction is written down, and the build enforces it.
#
# Each line makes a static library vennic_<name> from src/<name>/ (tests,
# *_test.cpp, and fuzz targets excluded) that links exactly the modules it
# names. A module may name only modules of a lower layer, so the graph has
# no cycle, and its files may include (with "module/...") only its own
# headers and those of the modules it names: the vennic_layers step checks
# that at every build and stops it on the first offending include.
#
# Adding a module is one line here, below everything it needs. Every
# directory of src/ must have its line.
#
#             name          layer  DEPS (direct, all of a lower layer)
vennic_module(models        0)
vennic_module(db            1 DEPS models)
vennic_module(net           1 DEPS models)
vennic_module(image         1 DEPS models)
vennic_module(png           1 DEPS models)
vennic_module(platform      1 DEPS models)
vennic_module(card          1 DEPS models)
vennic_module(window_state  1 DEPS models)
vennic_module(state         2 DEPS models db net platform)
vennic_module(chat          2 DEPS models card)
vennic_module(command       3 DEPS models state)
vennic_module(nanogpt       3 DEPS models net)
vennic_module(security      4 DEPS models platform state command)
vennic_module(update        4 DEPS models net state command)
vennic_module(settings      5 DEPS models db net platform chat state command security nanogpt)
vennic_module(library       6 DEPS models db image png platform card state command settings)
vennic_module(messages      6 DEPS models db state command)
vennic_module(telemetry     6 DEPS models db net platform state command settings)
vennic_module(memory        7 DEPS models db card chat nanogpt state settings library)
vennic_module(translate     7 DEPS models db card nanogpt state command settings library)
vennic_module(suggest       7 DEPS models db card chat nanogpt state command settings library)
vennic_module(creator       7 DEPS models db image png card nanogpt state command settings library)
vennic_module(chats         8 DEPS models db card chat state command settings library messages memory)
vennic_module(generation    8 DEPS models db card chat nanogpt state command settings library messages memory)
vennic_module(app           9 DEPS models platform card state command security settings nanogpt library chats
                                   messages generation translate suggest creator update telemetry)
# The GTK + WebKitGTK desktop shell: built with the program only (VENNIC_GUI).
vennic_module(shell        10 GUI DEPS models net platform window_state state command app
                                  LIBS PkgConfig::GTK3 PkgConfig::WEBKITGTK)
