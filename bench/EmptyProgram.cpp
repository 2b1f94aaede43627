// A C++ program that only returns, linked as kestro-cli is: StartupBench runs it beside
// `kestro-cli --version`, so that what kestro-cli costs beyond the C++ runtime's own start shows.
int main()
{
    return 0;
}
