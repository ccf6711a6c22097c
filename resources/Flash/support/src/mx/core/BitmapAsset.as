package mx.core
{
	import flash.display.Bitmap;
	import flash.display.BitmapData;

	/**
	 * The compiler makes every embedded picture a subclass of this class, so an embedded
	 * picture is a Bitmap whose pixels the compiler fills in.
	 */
	public class BitmapAsset extends Bitmap
	{
		public function BitmapAsset(bitmapData:BitmapData = null, pixelSnapping:String = "auto", smoothing:Boolean = false)
		{
			super(bitmapData, pixelSnapping, smoothing);
		}
	}
}
