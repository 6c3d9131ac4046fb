// Resource help: the syntax listing a command prints for "-h", built from the
// same key lists the command hands to RES_init. Every line goes out at level
// print; a key with no help text prints only its number.
#include "zorresrc.h"

#include <cstdio>

namespace {

// Passed as the message kind to every MESS_print of the listing, in RES_help_item as well as
// RES_help_print, so the whole listing shares one kind.
constexpr unsigned kPrint = 15;  // message kind of the listing

// One key's help: the option text fills the "%-10s" of the first line; a
// block of several lines is one format, so paging counts all its lines.
struct HelpRow {
    // find_row returns the first row whose key matches, so a key entered twice would only ever
    // show its first row.
    res_type key;
    // The single argument of format. It is padded to ten characters by "%-10s". Longer texts such
    // as "-pd region or ..." run past the field, so those rows start their description on a new,
    // indented line.
    const char* option;
    // Must hold exactly one "%s" conversion, taken by option. Any other conversion would read an
    // argument MESS_print is never given.
    const char* format;
};

// The row order has no effect on the output. Lines come out in the order of the caller's key list,
// and a key with no row here prints its number instead.
const HelpRow kRows[] = {
    {RES_help, "-h", " %-10s  Print this help\n"},
    {RES_batch, "-ba", " %-10s  Run program in batch mode\n"},
    {RES_message, "-me level", " %-10s  Message level to be displayed:\n"
     "               none,print,error,warn,mess,out1,*out2,out3,out4,debug\n"},
    {RES_ingestor, "-di name", " %-10s  Ingestor type: zor,whole,split,ldm,none\n"},
    {RES_name_conv, "-nc type", " %-10s  Naming convention file name\n"},
    {RES_in_files, "-if type[,...]", " %-10s  Input data file type\n"},
    {RES_in_file, "-if type", " %-10s  Input data file type\n"},
    {RES_out_file, "-of type", " %-10s  Output file type\n"},
    {RES_input, "-in type", " %-10s  Type of input\n"},
    {RES_inputg, "-in type", " %-10s  Type of input\n"},
    {RES_output, "-ou type", " %-10s  Type of output\n"},
    {RES_file_path, "-fp path", " %-10s  File path\n"},
    {RES_data_path, "-dp path", " %-10s  Raw data path\n"},
    {RES_con_path, "-cp path", " %-10s  Converted data path\n"},
    {RES_raw_path, "-rp path", " %-10s  Raw files path\n"},
    {RES_grid_path, "-gp path", " %-10s  Gridded data path\n"},
    {RES_watch_path, "-wp path", " %-10s  Watch file data path\n"},
    {RES_image_path, "-ip path", " %-10s  Image file path\n"},
    {RES_text_path, "-tp path", " %-10s  Text file path\n"},
    {RES_model_path, "-mp path", " %-10s  Model file path\n"},
    {RES_sat_path, "-sp path", " %-10s  Satellite file path\n"},
    {RES_map_file, "-mf file[,file]", " %-10s  Map database files\n"},
    {RES_city_file, "-cf file", " %-10s  City database file name\n"},
    {RES_bull_file, "-bf file", " %-10s  Bulletin file name\n"},
    {RES_log_file, "-lf file", " %-10s  Log file name\n"},
    {RES_file_param, "-pf param", " %-10s  File parameters: use,calc,over,app\n"},
    {RES_current, "-cu [hour]", " %-10s  Use current data file\n"},
    {RES_hour, "-ho hour", " %-10s  Actual hour of the file\n"},
    {RES_num_hour, "-nh hour[,step]", " %-10s  Number of hours to view\n"},
    {RES_decode_hour, "-dh hour", " %-10s  Actual hour to decode\n"},
    {RES_model, "-mo model", " %-10s  Specific model to use\n"},
    {RES_grid_type, "-gt number", " %-10s  Specific grid type (number) to use\n"},
    {RES_grid_num, "-gn number", " %-10s  Specific grid index in file to use\n"},
    {RES_product, "-ph header", " %-10s  Specific product header\n"},
    {RES_forecast, "-fc type", " %-10s  Specific forecast product\n"},
    {RES_state, "-st state", " %-10s  Specific state to parse\n"},
    {RES_identifier, "-id ident", " %-10s  Specific station identifier\n"},
    {RES_plot_domain, "-pd region or [proj],clat,clon[,nx,ny][,dx,dy]", " %-10s\n"
     "             Output plot domain\n"
     "               region=predefined region:\n"
     "                  us,ne,at,se,mw,sp,nw,sw,etc\n"
     "               proj=projection, clat=central latitude, clon=central longitude,\n"
     "               nx,ny=number of gridpoints and dx,dy=grid spacing\n"},
    {RES_grid_domain, "-gd region or [proj],clat,clon[,nx,ny][,dx,dy]", " %-10s\n"
     "             Grid domain\n"
     "               region=predefined region:\n"
     "                  us,ne,at,se,mw,sp,nw,sw,etc\n"
     "               proj=projection, clat=central latitude, clon=central longitude,\n"
     "               nx,ny=number of gridpoints and dx,dy=grid spacing\n"},
    {RES_region, "-re region or [proj],clat,clon[,nx,ny][,dx,dy]", " %-10s\n"
     "             Region to be used for plotting and gridding\n"
     "               region=predefined region:\n"
     "                  us,ne,at,se,mw,sp,nw,sw,etc\n"
     "               proj=projection, clat=central latitude, clon=central longitude,\n"
     "               nx,ny=number of gridpoints and dx,dy=grid spacing\n"
     "               us,ne,at,se,mw,sp,nw,sw,var\n"},
    {RES_time, "-ft time", " %-10s  Forecast time to be plotted or contoured\n"},
    {RES_level, "-le level", " %-10s  Vertical level to be plotted or contoured\n"},
    {RES_variable, "-va var", " %-10s  Variable to be plotted or contoured\n"},
    {RES_stat_prior, "-pr prior", " %-10s  Priority of stations used in the plot\n"},
    {RES_object_param, "-oa smooth[,radinf,pass,conv,min]", " %-10s\n"
     "             Objective analysis parameters\n"},
    {RES_con_interval, "-in intrvl", " %-10s  Contour interval\n"},
    {RES_plot_type, "-pl type", " %-10s  Plot type: cf,lcf,ln,dln,ndln,value,none\n"},
    {RES_draw, "-dr param[,...]", " %-10s  Draw components: text,data,sum,map,none\n"},
    {RES_parameter, "-pa param[,...]", " %-10s  Program parameters\n"},
    {RES_table, "-ta", " %-10s  Prints a table\n"},
    {RES_plot_scale, "-sc scale", " %-10s  Text and wind vector scale factor\n"},
    {RES_con_base, "-cb base", " %-10s  Color fill contour/vector base value\n"},
    {RES_plot_format, "-fm format", " %-10s  Numeric format\n"},
    {RES_plot_param, "-pp param", " %-10s  Plot parameters\n"},
    {RES_label, "-la label", " %-10s  Plot labels\n"},
    {RES_color_table, "-ct file", " %-10s  Color table file name\n"},
    {RES_background, "-bg clr", " %-10s  Background color\n"},
    {RES_color_text, "-cot clr", " %-10s  Text color\n"},
    {RES_color_data, "-cod clr", " %-10s  Data plotting color\n"},
    {RES_color_map, "-com clr", " %-10s  line map color\n"},
    {RES_color_grid, "-cogr clr", " %-10s  grid color\n"},
    {RES_color_line, "-coln clr", " %-10s  Lat-lon line color\n"},
    {RES_color_cmap, "-cocm clr", " %-10s  Fill map color\n"},
    {RES_color_cont, "-coco clr", " %-10s  Line contour color\n"},
    {RES_color_label, "-cola clr", " %-10s  Line label color\n"},
    {RES_color_clabel, "-cocl clr", " %-10s  Fill label color\n"},
    {RES_color_fill, "-cof clr[,...]", " %-10s  Fill contour colors\n"},
    {RES_color_front, "-cofr hclr,lclr,cclr,wclr,oclr,tclr", " %-10s  Front colors\n"},
    {RES_color_watch, "-cowa sclr,tclr", " %-10s  Watch box colors\n"},
    {RES_color_cloud, "-cocd clr", " %-10s  Cloud cover symbol colors\n"},
    {RES_color_wind, "-cowd clr", " %-10s  Wind barb colors\n"},
    {RES_color_wx, "-cowx clr", " %-10s  Weather symbol colors\n"},
    {RES_color_pop, "-copp clr", " %-10s  Probablilty of precipitation color\n"},
    {RES_color_sound, "-cosd tclr,tdclr", " %-10s  Sounding colors\n"},
    {RES_color_therm, "-coth pclr,tclr,daclr,maclr,mrclr", " %-10s  Thermodynamic diagram colors\n"},
    {RES_color_thrmtxt, "-cott pclr,tclr,daclr,maclr,mrclr",
     " %-10s  Thermodynamic diagram text colors\n"},
    {RES_color_hodo, "-coh dclr,sclr,hclr", " %-10s  Hodograph colors\n"},
    {RES_color_hodtxt, "-coht dclr,sclr,hclr", " %-10s  Hodograph text colors\n"},
    {RES_font_list, "-fl list", " %-10s  List of fonts to use\n"},
    {RES_window_num, "-wn", " %-10s  ZORLoop window number\n"},
    {RES_device, "-de dev[,name]", " %-10s  Output device: d,p,q,w,m\n"},
    {RES_title, "-ti title", " %-10s  Window title\n"},
    {RES_geometry, "-ge wxh+x+y", " %-10s  Window geometry\n"},
    {RES_icon, "-ic", " %-10s  Open window iconified\n"},
    {RES_commands, "-cd cmd[;cmd]", " %-10s  Commands to be run\n"},
    {RES_command, "command", " %-10s  Commands to be run\n"},
    {RES_filename, "file", " %-10s  Input file name\n"},
    {RES_filenames, "file [file...]", " %-10s  Input file names\n"},
    {RES_values, "val1 val2 ...", " %-10s  Input values:\n"},
};

// Linear search over the rows on every call. It returns null for a key with no row, which sends
// RES_help_item to its number-only branch.
const HelpRow* find_row(res_type key) {
    for (const HelpRow& row : kRows)
        if (row.key == key) return &row;
    return nullptr;
}

// Walks a list ended by RES_null and prints one entry per key, in the caller's order. A null list
// or one that starts with RES_null prints nothing.
void print_items(const res_type* keys) {
    if (!keys) return;
    for (; *keys != RES_null; ++keys) RES_help_item(*keys);
}

}  // namespace

extern "C" {

// Returns 1 whether or not the key has help text.
int RES_help_item(res_type res) {
    const HelpRow* row = find_row(res);
    if (!row) {
        // Flushing before and after keeps the bare number in order with text already buffered on
        // stdout and sends it out at once. This printf bypasses MESS_print, so the message kind
        // does not apply to it.
        std::fflush(stdout);
        std::printf("%d\n", static_cast<int>(res));
        std::fflush(stdout);
        return 1;
    }
    // For example, RES_batch pads "-ba" with seven spaces to fill ten columns. The line printed is
    // " -ba" followed by seven spaces, then "  Run program in batch mode".
    MESS_print(kPrint, row->format, row->option);
    return 1;
}

// Prints a header with the version, a usage line, and the keyed options. "-df" and "-na" are
// always listed first, whatever the lists hold, followed by the caller's keyed and positional
// lists. Returns 1.
int RES_help_print(const char* name, const res_type* res_key, const res_type* res_pos) {
    // A null name becomes the empty string, so the "%s" conversions below never receive a null
    // pointer.
    if (!name) name = "";
    MESS_print(kPrint, "%s syntax (version:%s)\n", name, ZOR_version());
    MESS_print(kPrint, "   %s [options...]\n", name);
    MESS_print(kPrint, "Keyed options...\n");
    MESS_print(kPrint, " %-10s  Resource/defaults file name\n", "-df file");
    MESS_print(kPrint, " %-10s  Program name\n", "-na name");
    // res_key and res_pos may each be null; print_items then prints nothing for that section, but
    // its heading is still printed.
    print_items(res_key);
    MESS_print(kPrint, "Positional options...\n");
    // Positional entries come after the "Positional options..." heading even when res_pos is
    // empty, so the heading can stand alone.
    print_items(res_pos);
    return 1;
}

}  // extern "C"
