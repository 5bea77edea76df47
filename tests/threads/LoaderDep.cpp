// The dependency that the loader test's library finds beside itself.

extern "C" __attribute__((visibility("default"))) int LoaderDepValue()
{
    return 41;
}
