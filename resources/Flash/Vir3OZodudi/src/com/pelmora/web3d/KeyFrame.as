package com.pelmora.web3d
{
	import flash.display.Bitmap;

	/** One picture of the animation, in the size shown and in the magnifier's size. */
	public class KeyFrame
	{
		public var sequence:Sequence = null;
		/** The branches that hang on this key frame, in the order they were attached. */
		public var subSequences:Array = new Array();
		public var selected:Boolean = true;
		public var smallImage:Bitmap = null;
		public var bigImage:Bitmap = null;

		public function KeyFrame()
		{
		}
	}
}
