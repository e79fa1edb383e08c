# cmake -DPAGE=<page> -P exit_status_section.cmake
# Gives a page's exit statuses a section of their own. help2man makes
# sections of the headings it knows (Options:, Environment:) and of any
# other heading, "Exit status:" among them, a subsection of the section
# before.
file(READ "${PAGE}" text)
string(REGEX REPLACE "\n\\.SS \"[Ee]xit [Ss]tatus:?\"\n" "\n.SH \"EXIT STATUS\"\n" text "${text}")
file(WRITE "${PAGE}" "${text}")
