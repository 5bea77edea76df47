// The library the loader test loads; it answers through its dependency.

extern "C" int LoaderDepValue();

extern "C" __attribute__((visibility("default"))) int PluginValue()
{
    return LoaderDepValue() + 1;
}
