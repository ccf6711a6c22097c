package com.pelmora.web3d
{
	import flash.geom.Rectangle;
	import flash.display.Bitmap;
	import flash.display.BitmapData;
	import flash.geom.Matrix;

	/**
	 * 动画数据
	 * 这个类动态生成。
	 */
	public class StaticAnimationDataLoader implements AnimationDataLoader
	{
		private var sequences:Array = null;//分支动画数组
		private var version:Version;
		private var logo:Logo;
		private var model:Model;
		private var preLoader:PreLoader;
		private var dataLoaded:Function;

		public function StaticAnimationDataLoader(model:Model, version:Version, logo:Logo, preLoader:PreLoader, dataLoaded:Function)
		{
			this.model = model;
			this.version = version;
			this.logo = logo;
			this.preLoader = preLoader;
			this.dataLoaded = dataLoaded;
			sequences = new Array();
			version.setFull(true);
		}

		public function load():void
		{
			loadLogo();
			model.enlargeScale = 2;//放大倍数
			var smallWidth:int = (Number)(960)/ model.enlargeScale;
			var smallHeight:int = (Number)(720)/ model.enlargeScale;
			var scale:Number = 1 / model.enlargeScale;
			var matrix:Matrix = new Matrix();
			matrix.scale(scale, scale);
			load3DData(smallWidth, smallHeight, matrix);
			model.sequencesCount = sequences.length;
			model.hasSubSequence = model.sequencesCount > 1;
			loadSnapshotData(smallWidth, smallHeight, matrix);
			preLoader.hideLoaderTip();
			dataLoaded();
		}

		private function loadLogo():void
		{
			//商标
			logo.loadStaticLogo(false, null, 0, 0, 0, false, "", 0, 0, 0, 0, 0);
			//背景音乐
		}

		private function load3DData(smallWidth:int, smallHeight:int, matrix:Matrix):void
		{
			//创建动画实例
			for(var sequenceIndex:int = 0; sequenceIndex < 0; sequenceIndex ++)
			{
				sequences.push(new Sequence());
			}
			//设置关键帧属性
			var keyFrame:KeyFrame;
			var bmpData:BitmapData;
			var imKeyFrame:Bitmap;
			//设置动画属性
			var sequence:Sequence;
			model.frameBorder = 0;
		}

		private function loadSnapshotData(smallWidth:int, smallHeight:int, matrix:Matrix):void
		{
			var keyFrame:KeyFrame;
			var imKeyFrame:Bitmap;
			var bmpData:BitmapData;
			return;
		}

		public function isImageLoaded(image:Bitmap):Boolean
		{
			return true;
		}

		//主动画
		public function getRoot():Sequence
		{
			return sequences[-1];
		}

		//动画的数量
		public function getSequenceCount():int
		{
			return sequences.length;
		}
	}
}
